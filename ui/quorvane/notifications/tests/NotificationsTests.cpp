/*
 * Drives the Notifications handler with "messages.new.complete" events and reads from recording
 * fakes what each message set off: a chat window, a posted notification, a tone, a vibration or
 * voice playback. Stored settings choose between these, and their defaults apply where a test sets
 * none. The voice tests move the fake player on by hand, first to the end of its data and then to
 * the end of playback, and watch the queue and the audio lock in between. That lock is shared by
 * the whole process, so the fixture releases it before and after each test. The last tests check
 * the setting defaults and the tone table without a handler.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiStore.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "tests/support/core/ConversationFixture.h"
#include "ui/quorvane/notifications/AlertSettings.h"
#include "ui/quorvane/notifications/ChatWindowsOpener.h"
#include "ui/quorvane/notifications/Notifications.h"
#include "ui/quorvane/notifications/VXTone.h"
#include "ui/quorvane/notifications/tests/NotificationFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace notificationstest {
namespace {

using notifications::Notifications;
using notifications::AlertSettings::Setting;

// Both ids come back as the sourceId of posted notifications, so they differ to show which
// conversation a notification stands for.
constexpr std::int64_t kSenderId = 7;
constexpr std::int64_t kGroupId = 500;

// The handler on recording fakes, in a signed-in session with a contact "Bob" (7) and a
// group "Hikers" (500).
class NotificationsTest : public qvtest::ConversationFixture {
protected:
    NotificationsTest() {
        sender_ = contact(kSenderId);
        sender_->nickname = "Bob";
        group_ = group(kGroupId);
        group_->name = "Hikers";
        api::VX_SetVariableInt("connection.state", 100);
        // An earlier test may have left the lock taken, and with it taken no voice message would
        // start here.
        api::VX_ReleaseAudio();
        notifications::NotificationPorts ports;
        ports.sounds = &sounds_;
        ports.center = &center_;
        ports.chats = &chats_;
        ports.rows = &rows_;
        // The handler owns the player it gets; the test keeps a plain pointer so that it can play
        // the part of the audio device and report progress.
        ports.makeVoicePlayer = [this] {
            auto player = std::make_unique<FakeVoicePlayer>(voice_);
            players_.push_back(player.get());
            return player;
        };
        handler_ = std::make_unique<Notifications>(std::move(ports));
    }
    ~NotificationsTest() override {
        // The handler goes first: it may still hold the audio, and a player it destroys counts
        // itself in voice_, which must still exist.
        handler_.reset();
        api::VX_ReleaseAudio();
    }

    // A received message, announced complete, then released.
    void arrive(Q::Contactable* target, const std::string& type, const std::string& payload,
                int deliveryType = 1) {
        Q::Message* const message = receivedMessage(sender_, target, type, payload);
        message->deliveryType = deliveryType;
        api::VX_EmitEvent("messages.new.complete", message);
        // The test's own reference ends here, so whatever the handler needs later, such as a
        // queued voice message, it must have retained during the event.
        message->release();
    }
    void arrivePrivate(const std::string& type = "text/plain", const std::string& payload = "hi") {
        // A private message is addressed to the user, so the conversation it belongs to is the
        // sender's.
        arrive(me(), type, payload);
    }
    void arriveGroup(const std::string& type = "text/plain", const std::string& payload = "hi") {
        arrive(group_, type, payload);
    }
    // The latest fake player.
    FakeVoicePlayer& player() { return *players_.back(); }

    RecordingSounds sounds_;
    RecordingCenter center_;
    RecordingChats chats_;
    FakeConversationRows rows_;
    VoiceLog voice_;
    // Not owned. A pointer is good until the handler drops that player, so player() may be used
    // only while one is alive; with no player made yet the vector is empty.
    std::vector<FakeVoicePlayer*> players_;
    Q::Contact* sender_ = nullptr;
    Q::Group* group_ = nullptr;
    // Declared last, so it is built after the fakes it points to and is destroyed before them.
    std::unique_ptr<Notifications> handler_;
};

// ---- The new-message rule ----

TEST_F(NotificationsTest, PrivateTextWithDefaultsOpensMinimisedPostsAndPlaysClassic) {
    // No setting is stored, so the defaults decide: OpenChat 1 opens the window, alert 2 means a
    // tone without vibration or playback, and tone 1 is the file "sound_message_original".
    arrivePrivate("text/plain", "hello there");

    ASSERT_EQ(chats_.opened.size(), 1U);
    EXPECT_EQ(chats_.opened[0].kind, 'M');
    EXPECT_EQ(chats_.opened[0].target, sender_);
    EXPECT_FALSE(chats_.opened[0].isGroup);
    ASSERT_EQ(center_.delivered.size(), 1U);
    EXPECT_EQ(center_.delivered[0].title, QStringLiteral("Bob"));
    EXPECT_EQ(center_.delivered[0].informativeText, QStringLiteral("hello there"));
    EXPECT_FALSE(center_.delivered[0].isGroup);
    EXPECT_EQ(center_.delivered[0].sourceId, kSenderId);
    EXPECT_EQ(sounds_.playedFiles(), std::vector<QString>{"sound_message_original"});
}

TEST_F(NotificationsTest, GroupTextWithDefaultsPostsUnderTheGroupNameWithoutAWindow) {
    // The default of OpenChat is 0 for groups, so the message is posted and heard but no window
    // opens.
    arriveGroup();

    EXPECT_TRUE(chats_.opened.empty());
    ASSERT_EQ(center_.delivered.size(), 1U);
    EXPECT_EQ(center_.delivered[0].title, QStringLiteral("Hikers"));
    EXPECT_TRUE(center_.delivered[0].isGroup);
    EXPECT_EQ(center_.delivered[0].sourceId, kGroupId);
    EXPECT_EQ(sounds_.playedFiles(), std::vector<QString>{"sound_message_original"});
}

TEST_F(NotificationsTest, GroupTrafficPlaysLeaveOnlyForAFirstByteOfOne) {
    struct Case {
        std::string payload;
        const char* tone;
    };
    // The zero byte is built with the count constructor because a string made from a literal would
    // stop at it and come out empty. The tones follow from the defaults of the join and leave
    // settings, 4 and 5.
    const std::vector<Case> cases{
        {std::string(1, '\x01') + "rest", "sound_group_leave"},
        {std::string(1, '\x00') + "rest", "sound_group_join"},
        {"\x02", "sound_group_join"},
        {"", "sound_group_join"}, // no first byte: not 1
    };
    for (const Case& c : cases) {
        // Plays add up over the loop, so the list is emptied to leave just the tone of this case.
        sounds_.played.clear();
        arriveGroup("quorvane/x-group", c.payload);
        EXPECT_EQ(sounds_.playedFiles(), std::vector<QString>{QString::fromUtf8(c.tone)})
            << "payload size " << c.payload.size();
    }
}

TEST_F(NotificationsTest, NothingHappensWhileResumingForOwnMessagesOrInAMutedGroup) {
    // Groups open no window by default; switching it on makes sure that the silence below comes
    // from the rules under test.
    api::VX_SetSettingInt("Notifications/Group/OpenChat", 1);
    api::VX_SetVariableInt("connection.state", 140);
    arrivePrivate();
    arriveGroup();
    api::VX_SetVariableInt("connection.state", 100);
    // The sender is still Bob here, so it is the delivery type, 0 or 3 instead of the usual 1,
    // that makes the handler pass over these two.
    arrive(me(), "text/plain", "own", 0);
    arrive(me(), "text/plain", "replayed", 3);
    // Muting has to hold for text and voice alike, so one of each follows.
    group_->userSettings = 1;
    arriveGroup();
    arriveGroup("audio/x-speex", "\x02\x00ab");

    EXPECT_TRUE(chats_.opened.empty());
    EXPECT_TRUE(center_.delivered.empty());
    EXPECT_TRUE(sounds_.played.empty());
    EXPECT_EQ(voice_.made, 0);
}

TEST_F(NotificationsTest, AMessageWithoutTargetIsIgnored) {
    // Without a target there is no conversation to name, so the handler must stop before it posts
    // or plays anything.
    Q::Message* const message = receivedMessage(sender_, nullptr, "text/plain", "x");
    api::VX_EmitEvent("messages.new.complete", message);
    message->release();
    EXPECT_TRUE(center_.delivered.empty());
    EXPECT_TRUE(sounds_.played.empty());
}

// Alert values 0 to 5 (and one outside) for each family and kind: what sounds, what
// vibrates, what plays.
TEST_F(NotificationsTest, AlertValuesDecideBetweenToneVibrationAndPlayback) {
    struct Case {
        int alert;
        bool tone;
        int vibrations;
        bool plays;
    };
    // Odd values add a vibration to the even value below them: 2 is a tone, 3 a tone and a
    // vibration, 4 playback, 5 playback and a vibration. Values outside 0 to 5 behave like 0.
    const std::vector<Case> cases{
        {0, false, 0, false}, {1, false, 1, false}, {2, true, 0, false},  {3, true, 1, false},
        {4, false, 0, true},  {5, false, 1, true},  {6, false, 0, false}, {-1, false, 0, false},
    };
    // All four settings go through the same cases: the value alone decides, so a text message
    // whose alert is 4 or 5 gets a player too.
    for (const bool isGroup : {false, true}) {
        for (const bool isVoice : {false, true}) {
            const Setting setting = notifications::AlertSettings::alertSetting(isGroup, isVoice);
            for (const Case& c : cases) {
                api::VX_SetSettingInt(setting.name, c.alert);
                sounds_.played.clear();
                // These counters run on across the cases, so each check compares with the value
                // from before the message.
                const int vibrationsBefore = handler_->vibratingAlertCount();
                const int madeBefore = voice_.made;
                const std::size_t postedBefore = center_.delivered.size();
                if (isGroup) {
                    arriveGroup(isVoice ? "audio/x-speex" : "text/plain", "\x02\x00zz");
                } else {
                    arrivePrivate(isVoice ? "audio/x-speex" : "text/plain", "\x02\x00zz");
                }
                SCOPED_TRACE(std::string(setting.name) + " = " + std::to_string(c.alert));
                // The notification is posted whatever the alert value is, even 0; that setting
                // governs sound, vibration and playback alone.
                EXPECT_EQ(center_.delivered.size(), postedBefore + 1);
                EXPECT_EQ(!sounds_.played.empty(), c.tone);
                EXPECT_EQ(handler_->vibratingAlertCount() - vibrationsBefore, c.vibrations);
                EXPECT_EQ(voice_.made - madeBefore, c.plays ? 1 : 0);
                // A player still running would hold the audio, and the next voice case would queue
                // behind it without making a new one. Ending the data empties the queue, and
                // ending playback then drops the player.
                if (handler_->voiceRx() != nullptr) {
                    player().reachEndOfData();
                    player().finishPlayback();
                }
            }
        }
    }
}

TEST_F(NotificationsTest, TheOpenChatSettingsChooseWhetherAWindowOpens) {
    // Both settings are turned round from their defaults, 1 and 0, so a value that was not read
    // would show in the result.
    api::VX_SetSettingInt("Notifications/Private/OpenChat", 0);
    api::VX_SetSettingInt("Notifications/Group/OpenChat", 1);
    arrivePrivate();
    arriveGroup();
    ASSERT_EQ(chats_.opened.size(), 1U);
    EXPECT_EQ(chats_.opened[0].target, group_);
    EXPECT_TRUE(chats_.opened[0].isGroup);
}

TEST_F(NotificationsTest, EachBeepKindPlaysTheToneOfItsSetting) {
    struct Case {
        int kind;
        const char* setting;
    };
    const std::vector<Case> cases{
        {0, "Notifications/Private/Default/Tone"}, {1, "Notifications/Private/Voice/Tone"},
        {2, "Notifications/Group/Default/Tone"},   {3, "Notifications/Group/Voice/Tone"},
        {4, "Notifications/Group/Join"},           {5, "Notifications/Group/Leave"},
    };
    for (const Case& c : cases) {
        // Tone 6 is the default of none of these settings, so hearing "sound_ring" proves that the
        // stored value was used.
        api::VX_SetSettingInt(c.setting, 6);
        sounds_.played.clear();
        handler_->playBeep(c.kind);
        EXPECT_EQ(sounds_.playedFiles(), std::vector<QString>{"sound_ring"}) << c.setting;
        // The setting moves on to tone 2, so a later kind that read this one by mistake would not
        // play the ring it expects.
        api::VX_SetSettingInt(c.setting, 2);
    }
}

TEST_F(NotificationsTest, WithoutANotificationServiceSoundAndWindowStillCome) {
    // The handler already exists, so it has to ask for availability when a message arrives, not
    // once at the start.
    center_.isAvailable = false;
    arrivePrivate();
    EXPECT_TRUE(center_.delivered.empty());
    EXPECT_EQ(chats_.opened.size(), 1U);
    EXPECT_EQ(sounds_.played.size(), 1U);
}

// ---- Tones ----

TEST_F(NotificationsTest, ToneSoundsAreMadeOnceAndFailuresAreTriedAgain) {
    handler_->playToneWithID(2);
    handler_->playToneWithID(2);
    EXPECT_EQ(sounds_.created, std::vector<QString>{"sound_beep_1"});
    EXPECT_EQ(sounds_.playedFiles(), (std::vector<QString>{"sound_beep_1", "sound_beep_1"}));

    sounds_.failing = {"sound_ring"};
    handler_->playToneWithID(6);
    // A failed sound leaves a 0 under its tone id. The entry does not count as made, so the next
    // request tries again.
    EXPECT_EQ(handler_->beepSounds().at(6), 0U);
    sounds_.failing.clear();
    handler_->playToneWithID(6);
    EXPECT_EQ(sounds_.created, (std::vector<QString>{"sound_beep_1", "sound_ring", "sound_ring"}));
    EXPECT_EQ(sounds_.playedFiles().back(), QStringLiteral("sound_ring"));

    // An id outside the table makes and plays nothing.
    handler_->playToneWithID(0);
    handler_->playToneWithID(99);
    EXPECT_EQ(sounds_.created.size(), 3U);
    // Two beeps and one ring: the failed attempt played nothing.
    EXPECT_EQ(sounds_.played.size(), 3U);

    handler_->clearCachedSounds();
    // One sound for tone 2 and one for tone 6 are given back; the failed attempt had none to
    // dispose of.
    EXPECT_EQ(sounds_.disposed.size(), 2U);
    EXPECT_TRUE(handler_->beepSounds().empty());
    handler_->playToneWithID(2);
    // The last sound made before the clearing was the ring, so finding the beep here shows that it
    // was made anew.
    EXPECT_EQ(sounds_.created.back(), QStringLiteral("sound_beep_1"));
}

// ---- Activating a notification ----

TEST_F(NotificationsTest, ActivationOpensTheConversationAndRemovesTheNotification) {
    // The handler registers itself as the delegate when it is constructed; the calls below stand
    // in for clicks on the desktop.
    ASSERT_EQ(center_.delegate, handler_.get());
    // The fields are the notification's own id, then title, text, group flag and source id. The
    // flag decides whether the source is looked up as a contact or as a group.
    center_.delegate->didActivateNotification({11, {"Bob", "hi", false, kSenderId}});
    center_.delegate->didActivateNotification({12, {"Hikers", "hi", true, kGroupId}});
    // A group the store no longer knows opens nothing, but the notification goes.
    center_.delegate->didActivateNotification({13, {"Gone", "hi", true, 999}});

    ASSERT_EQ(chats_.opened.size(), 2U);
    EXPECT_EQ(chats_.opened[0].kind, 'C');
    EXPECT_EQ(chats_.opened[0].target, sender_);
    EXPECT_EQ(chats_.opened[1].kind, 'G');
    EXPECT_EQ(chats_.opened[1].target, group_);
    EXPECT_EQ(center_.removed, (std::vector<std::uint32_t>{11, 12, 13}));
    // Looking for the unknown group must not have added it to the store.
    EXPECT_EQ(api::VX_GetGroup(999, false), nullptr);
}

TEST_F(NotificationsTest, ActivationWithoutASourceDoesNothing) {
    // A source id of 0 means no conversation, and the handler returns before the removal. An id
    // that is set but unknown, like 999 above, still has its notification removed.
    center_.delegate->didActivateNotification({21, {"?", "", false, 0}});
    center_.delegate->didActivateNotification({22, {"?", "", true, 0}});
    EXPECT_TRUE(chats_.opened.empty());
    EXPECT_TRUE(center_.removed.empty());
}

// ---- The voice queue ----

TEST_F(NotificationsTest, TwoVoiceMessagesPlayInTurnWithTheToneBetweenAndOneUnlock) {
    arrivePrivate("audio/x-speex", "first");
    arrivePrivate("audio/x-speex", "second");

    ASSERT_EQ(voice_.made, 1);
    EXPECT_TRUE(api::VX_IsAudioBusy());
    // The message being played stays at the front until its data has run out, so both are still
    // counted.
    EXPECT_EQ(handler_->playMessageQueue().size(), 2U);
    EXPECT_EQ(voice_.calls, (std::vector<std::string>{"data:first", "delegate", "start"}));

    // The end of data takes "first" off the queue and feeds "second" to the same player, after a
    // short tone and with the played count set back to 0. There is no second "start", since the
    // player never stopped.
    player().reachEndOfData();
    EXPECT_EQ(handler_->playMessageQueue().size(), 1U);
    EXPECT_EQ(voice_.calls,
              (std::vector<std::string>{"data:first", "delegate", "start",
                                        "tone:sound_message_tone", "data:second", "played:0"}));
    EXPECT_TRUE(api::VX_IsAudioBusy());

    player().reachEndOfData();
    EXPECT_TRUE(handler_->playMessageQueue().empty());
    // The queue is empty but the player still has buffered sound, so the lock must be held until
    // it reports the end of playback.
    EXPECT_TRUE(api::VX_IsAudioBusy());
    EXPECT_EQ(voice_.calls.size(), 6U);

    player().finishPlayback();
    EXPECT_FALSE(api::VX_IsAudioBusy());
    EXPECT_EQ(handler_->voiceRx(), nullptr);
    EXPECT_EQ(voice_.made, 1);
}

TEST_F(NotificationsTest, ABusyAudioLockLeavesVoiceMessagesQueuedUntilPlayQueue) {
    // The lock is taken by someone else, so the handler may queue the message but must not make a
    // player.
    api::VX_SetAudioBusy(); // a recording
    arrivePrivate("audio/x-speex", "queued");
    EXPECT_EQ(voice_.made, 0);
    EXPECT_EQ(handler_->playMessageQueue().size(), 1U);

    api::VX_ReleaseAudio(); // the recording ends and asks the queue to play
    handler_->playQueue();
    ASSERT_EQ(voice_.made, 1);
    EXPECT_EQ(voice_.calls.front(), "data:queued");
    EXPECT_TRUE(api::VX_IsAudioBusy());
}

TEST_F(NotificationsTest, AVoiceMessageArrivingAfterTheEndOfDataPlaysWhenPlaybackFinishes) {
    arrivePrivate("audio/x-speex", "one");
    player().reachEndOfData();
    // The player drains its last buffers; a message comes in meanwhile.
    arrivePrivate("audio/x-speex", "two");
    // The running player has already reported the end of its data and will not ask for more, so
    // the new message waits in the queue.
    EXPECT_EQ(voice_.made, 1);

    player().finishPlayback();
    // At the end of playback the queue is looked at again, and the waiting message gets a fresh
    // player instead of the audio being given back.
    ASSERT_EQ(voice_.made, 2);
    EXPECT_EQ(voice_.calls.back(), "start");
    // A new player's last three calls are data, delegate and start, so the data stands third from
    // the end.
    EXPECT_EQ(voice_.calls[voice_.calls.size() - 3], "data:two");
    EXPECT_TRUE(api::VX_IsAudioBusy());

    player().reachEndOfData();
    player().finishPlayback();
    EXPECT_FALSE(api::VX_IsAudioBusy());
    EXPECT_TRUE(handler_->playMessageQueue().empty());
}

TEST_F(NotificationsTest, AnEmptyVoicePayloadIsNotQueued) {
    // The default alert for voice is 4, playback, so it is the empty payload that keeps the
    // message out of the queue and the lock free.
    arrivePrivate("audio/x-speex", "");
    EXPECT_TRUE(handler_->playMessageQueue().empty());
    EXPECT_EQ(voice_.made, 0);
    EXPECT_FALSE(api::VX_IsAudioBusy());
}

TEST_F(NotificationsTest, TheQueueKeepsItsMessagesAliveAfterTheSenderLetsGo) {
    Q::Message* const message = receivedMessage(sender_, me(), "audio/x-speex", "kept");
    // With the audio taken the message stays in the queue instead of starting to play.
    api::VX_SetAudioBusy();
    handler_->playVoiceMessage(message);
    message->release();
    ASSERT_EQ(handler_->playMessageQueue().size(), 1U);
    // The test has released its reference, so the payload can be read here because the queue holds
    // one of its own.
    EXPECT_EQ(handler_->playMessageQueue().front().hMessage()->payload, "kept");
}

TEST_F(NotificationsTest, DestroyingTheHandlerMidPlaybackGivesTheAudioBack) {
    arrivePrivate("audio/x-speex", "one");
    EXPECT_TRUE(api::VX_IsAudioBusy());
    // The destructor has to stop the player and free the lock; otherwise no other part of the
    // program could use the audio afterwards.
    handler_.reset();
    EXPECT_FALSE(api::VX_IsAudioBusy());
    EXPECT_EQ(voice_.destroyed, 1);
}

TEST_F(NotificationsTest, TheSharedInstanceIsForgottenWithItsObject) {
    // Sharing does not pass ownership: handler_ still deletes the object, and its destructor must
    // clear the shared pointer so that it does not dangle.
    Notifications::setSharedInstance(handler_.get());
    EXPECT_EQ(Notifications::instance(), handler_.get());
    handler_.reset();
    EXPECT_EQ(Notifications::instance(), nullptr);
}

// ---- Settings and tones ----

TEST(AlertSettingsTest, UnsetSettingsReadAsTheirDefaults) {
    using notifications::AlertSettings::alertSetting;
    using notifications::AlertSettings::openChatSetting;
    using notifications::AlertSettings::toneSetting;
    struct Case {
        Setting setting;
        const char* name;
        int defaultValue;
    };
    // Alert defaults are 2, a tone, for text and 4, playback, for voice. The tone rows hold ids
    // from the VXTone table, where 4 and 5 are the join and leave sounds.
    const std::vector<Case> cases{
        {alertSetting(false, false), "Notifications/Private/Default", 2},
        {alertSetting(false, true), "Notifications/Private/Voice", 4},
        {alertSetting(true, false), "Notifications/Group/Default", 2},
        {alertSetting(true, true), "Notifications/Group/Voice", 4},
        {openChatSetting(false), "Notifications/Private/OpenChat", 1},
        {openChatSetting(true), "Notifications/Group/OpenChat", 0},
        {toneSetting(0), "Notifications/Private/Default/Tone", 1},
        {toneSetting(1), "Notifications/Private/Voice/Tone", 1},
        {toneSetting(2), "Notifications/Group/Default/Tone", 1},
        {toneSetting(3), "Notifications/Group/Voice/Tone", 1},
        {toneSetting(4), "Notifications/Group/Join", 4},
        {toneSetting(5), "Notifications/Group/Leave", 5},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.setting.name, c.name);
        EXPECT_EQ(c.setting.defaultValue, c.defaultValue) << c.name;
    }
}

// Stored values are read through the session, which the plain table of defaults above does not
// need.
class AlertSettingsSessionTest : public qvtest::SessionTest {};

TEST_F(AlertSettingsSessionTest, ReadingFollowsStoredValuesOverDefaults) {
    using namespace notifications::AlertSettings;
    EXPECT_EQ(alertValue(false, false), 2);
    EXPECT_EQ(alertValue(true, true), 4);
    EXPECT_TRUE(opensChat(false));
    EXPECT_FALSE(opensChat(true));
    EXPECT_EQ(toneForBeepKind(kBeepGroupLeave), 5U);
    // Zero is a value like the others: it must win over the default of 4 and not be taken for a
    // missing setting.
    api::VX_SetSettingInt("Notifications/Group/Voice", 0);
    api::VX_SetSettingInt("Notifications/Private/OpenChat", 0);
    EXPECT_EQ(alertValue(true, true), 0);
    EXPECT_FALSE(opensChat(false));
}

TEST(VXToneTest, TheTableHoldsSixTonesAndClassicSortsFirst) {
    const auto& tones = notifications::VXTone::tones();
    ASSERT_EQ(tones.size(), 6U);
    EXPECT_EQ(tones.at(4).name(), QStringLiteral("Droplet"));
    EXPECT_EQ(tones.at(4).filename(), QStringLiteral("sound_group_join"));
    EXPECT_EQ(tones.at(6).filetype(), QStringLiteral("wav"));
    // The ids run from 1 to 6, and asking for one beyond them gives null rather than a substitute.
    EXPECT_EQ(notifications::VXTone::toneWithID(7), nullptr);

    std::vector<const notifications::VXTone*> sorted;
    for (const auto& [id, tone] : tones) {
        // The loop binds by reference, so these pointers lead to the table's own tones and stay
        // good after the loop.
        sorted.push_back(&tone);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->compare(*b) < 0; });
    std::vector<QString> names;
    for (const auto* tone : sorted) {
        names.push_back(tone->name());
    }
    // compare() puts "Classic" ahead of the rest, which follow by name; plain alphabetical order
    // would start with "Beep 1".
    EXPECT_EQ(names,
              (std::vector<QString>{"Classic", "Beep 1", "Beep 2", "Droplet", "Ring", "Squeak"}));
}

} // namespace
} // namespace notificationstest
