#pragma once

#include "ui/quorvane/notifications/NotificationPorts.h"
#include "ui/quorvane/notifications/UserNotificationStore.h"
#include "ui/quorvane/notifications/VXNotificationUI.h"
#include "ui/quorvane/notifications/VXNotificationsController.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace notificationstest {

// The conversation list's rows as simply as they go: the conversation is the group, or the
// sender of a private message; the preview is the text of a "text/plain" message on one line
// and empty for other kinds.
class FakeConversationRows final : public notifications::ConversationRows {
public:
    [[nodiscard]] notifications::ConversationRow rowForMessage(Q::Message* message) override;
};

// Sounds made and played, by the tone's file name.
class RecordingSounds final : public notifications::SystemSounds {
public:
    [[nodiscard]] std::uint32_t createSound(const notifications::VXTone& tone) override;
    void play(std::uint32_t soundId) override;
    void dispose(std::uint32_t soundId) override { disposed.push_back(soundId); }

    // The file names of the tones played, in order.
    [[nodiscard]] std::vector<QString> playedFiles() const;

    std::vector<QString> created;
    std::vector<std::uint32_t> played;
    std::vector<std::uint32_t> disposed;
    // Tone files whose sound cannot be made.
    std::vector<QString> failing;

private:
    std::vector<QString> files_{QString()};
};

class RecordingCenter final : public notifications::UserNotificationCenter {
public:
    [[nodiscard]] bool available() const override { return isAvailable; }
    void setDelegate(notifications::UserNotificationCenterDelegate* d) override { delegate = d; }
    void deliverNotification(const notifications::UserNotification& notification) override {
        delivered.push_back(notification);
    }
    void removeDeliveredNotification(std::uint32_t id) override { removed.push_back(id); }

    bool isAvailable = true;
    notifications::UserNotificationCenterDelegate* delegate = nullptr;
    std::vector<notifications::UserNotification> delivered;
    std::vector<std::uint32_t> removed;
};

class RecordingChats final : public notifications::ChatWindowOpener {
public:
    struct Opened {
        char kind = 'M'; // 'M' minimised, 'C' contact chat, 'G' group chat
        Q::Contactable* target = nullptr;
        bool isGroup = false;
    };
    void openChatMinimised(Q::Contactable* target, bool isGroup) override {
        opened.push_back({'M', target, isGroup});
    }
    void openContactChat(Q::Contact* contact) override;
    void openGroupChat(Q::Group* group) override;

    std::vector<Opened> opened;
};

// What a fake voice player was told, in order, as text: "data:<payload>", "played:0",
// "tone:<name>", "start", "delegate".
struct VoiceLog {
    std::vector<std::string> calls;
    int made = 0;
    int destroyed = 0;
};

class FakeVoicePlayer final : public notifications::VoiceQueuePlayer {
public:
    explicit FakeVoicePlayer(VoiceLog& log) : log_(log) { ++log_.made; }
    ~FakeVoicePlayer() override { ++log_.destroyed; }
    void setSpeexData(const QByteArray& payload) override {
        log_.calls.push_back("data:" + payload.toStdString());
    }
    void setDelegate(chatlog::VoiceRxDelegate* delegate) override {
        delegate_ = delegate;
        if (delegate != nullptr) {
            log_.calls.emplace_back("delegate");
        }
    }
    void start() override { log_.calls.emplace_back("start"); }
    void setCbPlayed(int played) override {
        log_.calls.push_back("played:" + std::to_string(played));
    }
    void queueSoundEffect(const QString& name) override {
        log_.calls.push_back("tone:" + name.toStdString());
    }

    // The player's reports, as the real one makes them.
    void reachEndOfData() {
        if (delegate_ != nullptr) {
            delegate_->voiceRxDidReachEndOfData(*this);
        }
    }
    void finishPlayback() {
        if (delegate_ != nullptr) {
            delegate_->voiceRxDidFinishPlayback(*this);
        }
    }

private:
    VoiceLog& log_;
    chatlog::VoiceRxDelegate* delegate_ = nullptr;
};

class FakeStore final : public notifications::UserNotificationStore {
public:
    [[nodiscard]] std::int64_t notificationCount() const override {
        return static_cast<std::int64_t>(entries.size());
    }
    [[nodiscard]] std::vector<notifications::NotificationEntry>
    loadNotifications(std::uint64_t offset, int count) override;
    void clearAll() override {
        ++clears;
        entries.clear();
    }

    // n notifications, newest first, titled "N1".. with the given link on the first.
    void fill(int n, const std::string& firstLink = {});

    std::vector<notifications::NotificationEntry> entries;
    // The offset and count of each read.
    std::vector<std::pair<std::uint64_t, int>> loads;
    int clears = 0;
};

class RecordingButtonHost final : public notifications::NotificationButtonHost {
public:
    void showNotificationButtonAnimated(bool animated) override {
        calls.push_back(animated ? "show animated" : "show");
    }
    void hideNotificationButtonAnimated(bool animated) override {
        calls.push_back(animated ? "hide animated" : "hide");
    }
    std::vector<std::string> calls;
};

class RecordingLinkActions final : public notifications::NotificationLinkActions {
public:
    void openURL(const QUrl& url) override { urls.push_back(url); }
    void showGroupPropertiesForGroup(Q::Group* group) override;
    void showWaiting(notifications::WaitingKind kind) override { waiting.push_back(kind); }

    std::vector<QUrl> urls;
    std::vector<notifications::WaitingKind> waiting;
    std::vector<std::int64_t> groupIds;
    std::vector<ServiceHandle*> groupServices;
};

class RecordingWindowView final : public notifications::NotificationsWindowView {
public:
    void reloadData() override { ++reloads; }
    void rowsAppended(int first, int count) override { appended.emplace_back(first, count); }
    void noteHeightOfRowChanged(int row) override { heightChanges.push_back(row); }
    void close() override { ++closes; }

    int reloads = 0;
    int closes = 0;
    std::vector<std::pair<int, int>> appended;
    std::vector<int> heightChanges;
};

} // namespace notificationstest
