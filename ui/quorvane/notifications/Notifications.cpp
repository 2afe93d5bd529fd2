/*
 * Reacts to completed messages: it may open a minimised chat window, post a desktop notification,
 * and then beep, vibrate or play the message as the alert setting asks. Messages to be played wait
 * in playMessageQueue_, and one player at a time works through them under the audio lock; its
 * delegate calls advance the queue and finally release the lock. Tones become sounds on first use
 * and stay cached until clearCachedSounds. A clicked notification comes back through
 * didActivateNotification, which opens its conversation.
 */
#include "ui/quorvane/notifications/Notifications.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiStore.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/quorvane/ContactLookup.h"
#include "support/logging/VxLog.h"
#include "ui/quorvane/notifications/AlertSettings.h"
#include "ui/quorvane/notifications/VXTone.h"

#include <QByteArray>

#include <utility>

namespace notifications {

namespace {

constexpr int kResumingSession = 140;
constexpr const char* kVoiceType = "audio/x-speex";
constexpr const char* kGroupTrafficType = "quorvane/x-group";
constexpr const char* kToneBetweenMessages = "sound_message_tone";

// Not owned; the destructor clears it if it still points to the object being destroyed.
Notifications* sharedInstance = nullptr;

// Copies the bytes, so the result does not depend on the message staying in the queue.
QByteArray payloadOf(const ui::VXMessage& message) {
    const std::string& payload = message.hMessage()->payload;
    return QByteArray(payload.data(), static_cast<qsizetype>(payload.size()));
}

// The result picks the tone setting. A group traffic message whose first byte is 1 gives 5, an
// ordinary group text gives 2 and a private voice message gives 1.
int beepKindOf(const Q::Message& message, bool isGroup, bool isVoice) {
    if (!isGroup) {
        return isVoice ? AlertSettings::kBeepPrivateVoice : AlertSettings::kBeepPrivateDefault;
    }
    if (isVoice) {
        return AlertSettings::kBeepGroupVoice;
    }
    if (message.type == kGroupTrafficType) {
        // A member left when the first byte is 1; anything else, an empty payload included,
        // is a join.
        const bool left = !message.payload.empty() && message.payload[0] == 1;
        return left ? AlertSettings::kBeepGroupLeave : AlertSettings::kBeepGroupJoin;
    }
    return AlertSettings::kBeepGroupDefault;
}

} // namespace

Notifications::Notifications(NotificationPorts ports) : ports_(std::move(ports)) {
    if (ports_.center != nullptr) {
        ports_.center->setDelegate(this);
    }
    hEvtSub_Message =
        api::subscribe<api::events::MessagesNewComplete>(this, &Notifications::messageCompleted);
}

Notifications::~Notifications() {
    // Dropped first, so no new message starts a sound or a player during the teardown below.
    hEvtSub_Message.reset();
    if (ports_.center != nullptr) {
        ports_.center->setDelegate(nullptr);
    }
    if (sharedInstance == this) {
        sharedInstance = nullptr;
    }
    clearCachedSounds();
    if (voiceRx_ != nullptr) {
        // Detached before it is destroyed, so it cannot call back into this object. A player still
        // in voiceRx_ means the audio lock is held, hence the release.
        voiceRx_->setDelegate(nullptr);
        voiceRx_.reset();
        api::VX_ReleaseAudio();
    }
    // Its lock was already released in voiceRxDidFinishPlayback, so only the delegate is cleared
    // here.
    if (finishedVoiceRx_ != nullptr) {
        finishedVoiceRx_->setDelegate(nullptr);
    }
}

Notifications* Notifications::instance() {
    return sharedInstance;
}

void Notifications::setSharedInstance(Notifications* shared) {
    sharedInstance = shared;
}

void Notifications::messageCompleted(Q::Message* message) {
    if (message == nullptr || message->deliveryType != 1 ||
        api::VX_GetVariableInt("connection.state") == kResumingSession ||
        message->target() == nullptr) {
        return;
    }
    Q::Contactable* const target = message->target();
    const bool isGroup = target->isGroup();
    // The cast is valid only behind the isGroup check. Bit 0 of userSettings mutes the group: 3
    // mutes, 2 does not.
    const bool muted = isGroup && (static_cast<const Q::Group*>(target)->userSettings & 1U) != 0;
    const bool isVoice = message->type == kVoiceType;
    const int alert = AlertSettings::alertValue(isGroup, isVoice);
    if (muted) {
        return;
    }
    if (AlertSettings::opensChat(isGroup) && ports_.chats != nullptr) {
        // A group chat is opened by the message's target, a private one by its sender.
        Q::Contactable* const conversation = isGroup ? target : message->sender();
        if (conversation != nullptr) {
            ports_.chats->openChatMinimised(conversation, isGroup);
        }
    }
    scheduleLocalNotification(message);
    const int beepKind = beepKindOf(*message, isGroup, isVoice);
    // A value outside 1 to 5, such as 0, adds no sound or vibration; the window and the
    // notification have been handled by now.
    switch (alert) {
    case AlertSettings::kVibratingAlert:
        vibratingAlert();
        break;
    case AlertSettings::kTone:
        playBeep(beepKind);
        break;
    case AlertSettings::kToneAndVibratingAlert:
        playBeep(beepKind);
        vibratingAlert();
        break;
    case AlertSettings::kPlayMessage:
        playVoiceMessage(message);
        break;
    case AlertSettings::kVibratingAlertAndPlayMessage:
        vibratingAlert();
        playVoiceMessage(message);
        break;
    default:
        break;
    }
}

void Notifications::playBeep(int beepKind) {
    playToneWithID(AlertSettings::toneForBeepKind(beepKind));
}

void Notifications::playToneWithID(std::uint32_t toneID) {
    if (ports_.sounds == nullptr) {
        return;
    }
    const auto key = static_cast<std::int32_t>(toneID);
    std::uint32_t sound = 0;
    // A sound of 0 stands both for a tone not cached yet and for an earlier failure, and both go
    // on to create one.
    if (const auto cached = beepSounds_.find(key); cached != beepSounds_.end()) {
        sound = cached->second;
    }
    if (sound == 0) {
        const VXTone* const tone = VXTone::toneWithID(toneID);
        if (tone == nullptr) {
            return;
        }
        // A failed sound is stored as 0, so the next call tries again.
        sound = ports_.sounds->createSound(*tone);
        beepSounds_[key] = sound;
        if (sound == 0) {
            return;
        }
    }
    ports_.sounds->play(sound);
}

void Notifications::scheduleLocalNotification(Q::Message* message) {
    if (ports_.rows == nullptr || ports_.center == nullptr) {
        return;
    }
    const ConversationRow row = ports_.rows->rowForMessage(message);
    UserNotification notification;
    // The title is the group's name or the sender's nickname. A sender that is not a Contact makes
    // the cast give null, and the title stays empty.
    if (message->targetIsGroup()) {
        notification.title =
            QString::fromStdString(static_cast<const Q::Group*>(message->target())->name);
    } else if (const auto* const sender = dynamic_cast<const Q::Contact*>(message->sender())) {
        notification.title = QString::fromStdString(sender->nickname);
    }
    notification.informativeText = row.messagePreview;
    notification.isGroup = row.targetIsGroup;
    // An id of 0 marks a notification without a conversation; didActivateNotification ignores a
    // click on it.
    notification.sourceId = row.pTarget != nullptr ? row.pTarget->id : 0;
    if (!ports_.center->available()) {
        return;
    }
    ports_.center->deliverNotification(notification);
}

void Notifications::didActivateNotification(const DeliveredNotification& notification) {
    const std::int64_t sourceId = notification.content.sourceId;
    if (sourceId == 0) {
        return;
    }
    if (ports_.chats != nullptr) {
        if (notification.content.isGroup) {
            Q::Group* const group = api::VX_GetGroup(sourceId, false);
            if (group != nullptr) {
                ports_.chats->openGroupChat(group);
                // Released only after the chat has been opened with it; a null group skips both
                // steps.
                api::VX_ReleaseGroup(group);
            }
        } else {
            ServiceHandle* const service = api::VX_GetMyService();
            ContactHandleRequest lookup;
            lookup.id = sourceId;
            lookup.create = true;
            (void)api::call<api::commands::GetContactHandle>(service, lookup);
            api::VX_ReleaseService(service);
            if (lookup.result != nullptr) {
                ports_.chats->openContactChat(lookup.result);
            }
        }
    }
    // Runs even when no conversation could be found or opened.
    if (ports_.center != nullptr) {
        ports_.center->removeDeliveredNotification(notification.id);
    }
}

void Notifications::playVoiceMessage(Q::Message* message) {
    if (message == nullptr || message->payload.empty()) {
        return;
    }
    // Queued before playQueue is called: if a player is already running, that call returns and the
    // message waits its turn.
    playMessageQueue_.emplace_back(message);
    playQueue();
}

// Starts a player on the front message, which stays in the queue until its data ends. When the
// lock or a player cannot be had, the queue is left as it is, so a later call can try again.
void Notifications::playQueue() {
    if (playMessageQueue_.empty() || voiceRx_ != nullptr) {
        // A playback under way holds the lock and takes the queue as it goes.
        if (voiceRx_ != nullptr) {
            VX_LOG(logging::kLogError, "Failed to lock audio for playback");
        }
        return;
    }
    // From here on an exit without a player must release the lock, since a non-null voiceRx_ is
    // what marks it as held.
    if (!api::VX_AcquireAudio()) {
        VX_LOG(logging::kLogError, "Failed to lock audio for playback");
        return;
    }
    VX_LOG(logging::kLogVerbose, "Audio locked for playback");
    if (!ports_.makeVoicePlayer) {
        api::VX_ReleaseAudio();
        return;
    }
    voiceRx_ = ports_.makeVoicePlayer();
    if (voiceRx_ == nullptr) {
        api::VX_ReleaseAudio();
        return;
    }
    voiceRx_->setSpeexData(payloadOf(playMessageQueue_.front()));
    // Payload and delegate are set before the start, so a report from the player finds both in
    // place.
    voiceRx_->setDelegate(this);
    voiceRx_->start();
}

// Only the current player has this object as its delegate (a finished one is let go of
// first), and a player may report through a wrapper, so the argument is not compared.
void Notifications::voiceRxDidReachEndOfData(chatlog::VoiceRx& /*player*/) {
    VX_LOG(logging::kLogVerbose, "Voice message reached the end of its data");
    if (voiceRx_ == nullptr || playMessageQueue_.empty()) {
        return;
    }
    // The front message is the one that just ended. With two queued, the second moves to the front
    // and the same player gets the tone, the new payload and position 0; with one queued, the
    // player is given nothing more.
    playMessageQueue_.erase(playMessageQueue_.begin());
    if (!playMessageQueue_.empty()) {
        voiceRx_->queueSoundEffect(QString::fromUtf8(kToneBetweenMessages));
        voiceRx_->setSpeexData(payloadOf(playMessageQueue_.front()));
        voiceRx_->setCbPlayed(0);
    }
}

void Notifications::voiceRxDidFinishPlayback(chatlog::VoiceRx& /*player*/) {
    if (voiceRx_ == nullptr) {
        return;
    }
    VX_LOG(logging::kLogVerbose, "Unlocking Audio");
    // The player is the caller: it is kept until its call has returned.
    finishedVoiceRx_ = std::move(voiceRx_);
    // The move above left voiceRx_ empty and destroyed any player kept from an earlier playback,
    // so at most one finished player is held.
    finishedVoiceRx_->setDelegate(nullptr);
    // Released before playQueue below, which takes the lock anew for its own player.
    api::VX_ReleaseAudio();
    // A message that came after the last end of data would otherwise wait for the next
    // recording or message to start the queue.
    if (!playMessageQueue_.empty()) {
        playQueue();
    }
}

void Notifications::clearCachedSounds() {
    if (ports_.sounds != nullptr) {
        for (const auto& [tone, sound] : beepSounds_) {
            // Tones whose sound could not be made are cached as 0 and have nothing to dispose of.
            if (sound != 0) {
                ports_.sounds->dispose(sound);
            }
        }
    }
    // Forgetting the ids makes the next beep create its sound again instead of playing a disposed
    // one.
    beepSounds_.clear();
}

} // namespace notifications
