#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/common/VXMessage.h"
#include "ui/quorvane/notifications/NotificationPorts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Q {
class Message;
} // namespace Q

namespace notifications {

// The handler of every complete incoming message: following the user's alert settings it
// opens the conversation's chat minimised, posts a desktop notification and plays a tone or
// the voice message itself. Tones are made once per tone id and kept; voice messages wait in
// a queue and play one after the other under the process-wide audio lock. Activating a
// posted notification opens its conversation. Main thread only.
class Notifications final : public UserNotificationCenterDelegate,
                            private chatlog::VoiceRxDelegate {
public:
    // Subscribes to "messages.new.complete" and becomes the centre's delegate.
    explicit Notifications(NotificationPorts ports);
    // Disposes of the cached sounds; a playback under way is dropped and the audio lock
    // given back.
    ~Notifications() override;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // The shared object of the process, set by its owner; null while there is none.
    [[nodiscard]] static Notifications* instance();
    static void setSharedInstance(Notifications* shared);

    // The new-message rule, as "messages.new.complete" runs it.
    void messageCompleted(Q::Message* message);

    // Beep kind 0 to 5 (AlertSettings): the tone its setting names.
    void playBeep(int beepKind);
    void playToneWithID(std::uint32_t toneID);
    void scheduleLocalNotification(Q::Message* message);
    // Queues the message's voice payload and plays the queue; an empty payload is ignored.
    void playVoiceMessage(Q::Message* message);
    // Starts the first queued message when the audio lock can be had.
    void playQueue();
    void clearCachedSounds();
    // Does nothing on this platform; counted so that the rule can be followed.
    void vibratingAlert() { ++vibratingAlerts_; }

    void didActivateNotification(const DeliveredNotification& notification) override;

    [[nodiscard]] const std::map<std::int32_t, std::uint32_t>& beepSounds() const {
        return beepSounds_;
    }
    [[nodiscard]] const std::vector<ui::VXMessage>& playMessageQueue() const {
        return playMessageQueue_;
    }
    [[nodiscard]] VoiceQueuePlayer* voiceRx() const { return voiceRx_.get(); }
    [[nodiscard]] int vibratingAlertCount() const { return vibratingAlerts_; }

private:
    void voiceRxDidReachEndOfData(chatlog::VoiceRx& player) override;
    void voiceRxDidFinishPlayback(chatlog::VoiceRx& player) override;

    NotificationPorts ports_;
    std::map<std::int32_t, std::uint32_t> beepSounds_;
    std::unique_ptr<VoiceQueuePlayer> voiceRx_;
    // A player whose finish it reported: it may still be on the stack, so it goes at the
    // next finish or with this object.
    std::unique_ptr<VoiceQueuePlayer> finishedVoiceRx_;
    std::vector<ui::VXMessage> playMessageQueue_;
    int vibratingAlerts_ = 0;
    api::ScopedSubscription hEvtSub_Message;
};

} // namespace notifications
