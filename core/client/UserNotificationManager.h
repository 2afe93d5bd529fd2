#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/ProvIF.h"
#include "core/libcommon/Singleton.h"
#include "core/libcommon/Timer.h"
#include "core/libcommon/WeakHandle.h"
#include "core/quorvane/SqlConnection.h"
#include "core/quorvane/SqlStatement.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Q {
class Notification;
} // namespace Q

// The server's notices for the user: fetched over the chat connection when a new session
// starts with newer ones announced, and a second after the server announces more; kept in
// "notifications.db3" (shared by every user of the machine, rows keyed by the user's id),
// counted, and announced to the user interface through data-store events. Main thread only.
class UserNotificationManager final : public fwk::Singleton<UserNotificationManager>,
                                      public osx::Timer {
public:
    // Bound to the protocol client and the file in the user's data folder.
    UserNotificationManager();
    // Each entry holds one reference that the receiver releases.
    using notification_list = std::vector<Q::Notification*>;

    // What the manager needs of the protocol client; tests put a fake in its place.
    class Host {
    public:
        virtual ~Host() = default;
        // The signed-in user's id.
        [[nodiscard]] virtual std::uint64_t UserId() = 0;
        // False while the session is a resumed one.
        [[nodiscard]] virtual bool IsNewSession() = 0;
        // Puts a request at the front of the web-request queue.
        virtual void Enqueue(const MediaRequestQueue::Handle& request) = 0;
        // The user's most preferred language, such as "en" or "de-CH".
        [[nodiscard]] virtual std::string PreferredLanguage() = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };

    class UserNotificationPoll;
    class UserNotificationsClear;

    // Announced notifications are fetched this long after the last announcement.
    static constexpr int kAnnouncementDelayMs = 1000;

    // The most notices kept for one user: the newest. A person reads a few screens of notices
    // at most, and the server sends only those newer than the newest kept, so a dropped old one
    // is never asked for again; whatever a reply holds, the file and the centre stay small.
    static constexpr int kMaxStoredNotifications = 500;
    // A notice with a longer text (in bytes) is no notice as the banner and the centre show
    // them: it is not stored.
    static constexpr std::size_t kMaxTitleBytes = 1024;
    static constexpr std::size_t kMaxMessageBytes = 8 * 1024;
    static constexpr std::size_t kMaxLinkBytes = 2048;

    // Bound to the given host and database file (tests); the host must outlive the manager.
    UserNotificationManager(Host& host, std::string path);
    ~UserNotificationManager() override;

    // The user's stored notifications, newest first (ties: the larger id first), from the
    // offset on; count 0 means all.
    [[nodiscard]] notification_list LoadNotifications(std::uint64_t offset, int count);
    [[nodiscard]] notification_list LoadAllNotifications() { return LoadNotifications(0, 0); }
    // Asks the server to clear the user's notifications and starts a new, empty file.
    void ClearAll();

    // The number of stored notifications of the signed-in user, as the banner reads it.
    [[nodiscard]] std::int64_t Count() const { return count_; }
    [[nodiscard]] const std::string& Path() const { return path_; }

    // The delayed poll after an announcement.
    void OnTimer() override;

private:
    friend class UserNotificationPoll;

    void Subscribe();
    void OpenDatabase();
    [[nodiscard]] bool ShouldPollForNotifications();
    // The first column of the statement's first row for the signed-in user (its one
    // parameter); 0 when there is no row.
    [[nodiscard]] std::int64_t ReadUserValue(sql::Statement& statement);
    [[nodiscard]] std::int32_t GetNewestTimestamp();
    [[nodiscard]] std::int64_t CountNotifications();
    [[nodiscard]] bool InsertNotification(const Q::Notification& notification);
    // Drops the user's notices beyond the newest kMaxStoredNotifications; returns how many.
    int DropOldestNotifications();
    void Poll();
    void SendClear();
    void ResetDatabase();

    void OnConnectionState();
    void OnAnnounced();
    void OnSessionEnded();
    // The poll's reply (its JSON root) with the request to keep an error code in.
    void HandlePollReply(const Json::Value& root, UserNotificationPoll& request);

    std::unique_ptr<Host> ownHost_;
    Host& host_;
    std::int64_t count_ = 0;
    std::string path_;
    sql::Connection db_;
    sql::Statement insert_;
    sql::Statement countStatement_;
    sql::Statement newest_;
    // Requests still queued when the manager goes hold a weak view of it and then do nothing.
    fwk::WeakAnchor<UserNotificationManager> anchor_{*this};
    // Declared last: they end before what their callables use.
    api::ScopedSubscription connectionState_;
    api::ScopedSubscription announced_;
    api::ScopedSubscription sessionEnded_;
};

// "URL QUERY" to "notify": the notices newer than the timestamp, in the user's language.
class UserNotificationManager::UserNotificationPoll final : public ProvIF::Request {
public:
    UserNotificationPoll(std::int32_t timestamp, const std::string& language,
                         fwk::WeakHandle<UserNotificationManager> manager);
    void OnResponse(const Json::Value& root, const fwk::HttpResponse& response) override;

    // The code of an "error" reply.
    std::int32_t code = 0;

private:
    fwk::WeakHandle<UserNotificationManager> manager_;
};

// "URL QUERY" to "notify_clear": the server forgets the user's notices up to the timestamp.
class UserNotificationManager::UserNotificationsClear final : public ProvIF::Request {
public:
    explicit UserNotificationsClear(std::int32_t timestamp);
};

// Reads one item of a poll reply into a new notification (one reference for the caller).
[[nodiscard]] Q::Notification* ParseUserNotificationsJson(const Json::Value& item);
