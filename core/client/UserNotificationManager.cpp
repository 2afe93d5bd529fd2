/*
 * Keeps the signed-in user's server notices in an SQLite file and tells the user interface about
 * changes through named events. Reaching the connected state trims and counts the rows and may
 * poll; an announcement polls after a delay; the end of a session zeroes the count. A poll is a
 * queued request whose reply comes back through a weak handle to HandlePollReply, which parses,
 * filters, inserts, trims and commits before it emits the received event. The newest stored
 * timestamp is the cursor: it decides whether to poll and goes out with polls and clears, so it
 * must be read before the file is removed.
 */
#include "core/client/UserNotificationManager.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFolders.h"
#include "core/api/ApiVariables.h"
#include "core/api/DataMap.h"
#include "core/api/Events.h"
#include "core/api/Notification.h"
#include "core/client/VexilonClient.h"
#include "core/quorvane/SqlTransaction.h"
#include "support/dates/PreferredLanguages.h"
#include "support/json/JsonReply.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kFileName = "notifications.db3";

// The key spans id, user and scope, so a global notice 7 and a private notice 7 can both be stored
// for one user. A second insert of the same three values is refused, and InsertNotification relies
// on that to detect duplicates.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS `notifications` ( `notification_id` INTEGER NOT NULL, "
    "`subscriber_id` INTEGER NOT NULL, `scope` INTEGER NOT NULL, `type` INTEGER NOT NULL, "
    "`created_timestamp` INTEGER NOT NULL, `title` TEXT NOT NULL, `message` TEXT NOT NULL, "
    "`link` TEXT NOT NULL, PRIMARY KEY (`notification_id`, `subscriber_id`, `scope`) )";
constexpr const char* kInsert =
    "INSERT INTO `notifications` ( `notification_id`, `subscriber_id`, `scope`, `type`, "
    "`created_timestamp`, `title`, `message`, `link` ) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// SQLite compares column names without regard to case, so `subscriber_Id` is the `subscriber_id`
// column of the table.
constexpr const char* kCount = "SELECT COUNT(*) AS `notification_count` FROM `notifications` "
                               "WHERE `subscriber_Id` = ?";
constexpr const char* kNewest = "SELECT `created_timestamp` FROM `notifications` WHERE "
                                "`subscriber_id` = ? ORDER BY `created_timestamp` DESC LIMIT 1";
// The trailing space lets LoadNotifications append kLimit directly. The sort order must stay the
// same as in kDropOldest and IsNewer, or trimming would remove other notices than the last ones of
// the list.
constexpr const char* kLoad =
    "SELECT `notification_id`, `scope`, `type`, `created_timestamp`, `title`, `message`, "
    "`link` FROM `notifications` WHERE `subscriber_id` = ? ORDER BY `created_timestamp` DESC, "
    "`notification_id` DESC ";
// Offset and count travel as bound parameters.
constexpr const char* kLimit = "LIMIT ?, ?";
// Everything of the user but the newest notices, in the order the centre shows them.
constexpr const char* kDropOldest =
    "DELETE FROM `notifications` WHERE `subscriber_id` = ?1 AND rowid NOT IN (SELECT rowid "
    "FROM `notifications` WHERE `subscriber_id` = ?1 ORDER BY `created_timestamp` DESC, "
    "`notification_id` DESC LIMIT ?2)";

// The first two names begin with the plural "notifications" and the next two with the singular, so
// they share no common prefix.
constexpr const char* kReceived = "notifications/received";
constexpr const char* kClearAll = "notifications/clearall";
constexpr const char* kClearCache = "notification/received/clearcache";
constexpr const char* kAchievement = "notification/received/achievement";

// The device kind the service's notification endpoints expect of this client.
constexpr int kDeviceId = 2;

void Emit(const char* name) {
    (void)api::VX_EmitEvent(name, nullptr);
}

// The limits are inclusive and count bytes, not characters: a title of 1024 bytes is stored, one
// of 1025 is not. One text that is too long rules out the whole notice; nothing is cut short.
bool IsStorable(const Q::Notification& notification) {
    return notification.title.size() <= UserNotificationManager::kMaxTitleBytes &&
           notification.message.size() <= UserNotificationManager::kMaxMessageBytes &&
           notification.link.size() <= UserNotificationManager::kMaxLinkBytes;
}

// Newer first, as the centre lists them.
bool IsNewer(const Q::Notification& a, const Q::Notification& b) {
    // Strict comparison on both keys gives the strict weak ordering that std::nth_element
    // requires. Notices of the same second fall back to the id, so with equal times id 9 comes
    // before id 8.
    if (a.created.tv_sec != b.created.tv_sec) {
        return a.created.tv_sec > b.created.tv_sec;
    }
    return a.id > b.id;
}

// Which of the reply's notices to store: the storable ones, and of those at most the newest
// `limit`, so that a huge reply costs no more writes than the file keeps.
std::vector<bool> NoticesToStore(const std::vector<Q::Notification*>& notices, int limit) {
    // The flags are indexed by position in the reply, so the caller can still walk the notices in
    // the order they came.
    std::vector<bool> keep(notices.size(), false);
    std::vector<std::size_t> storable;
    for (std::size_t i = 0; i < notices.size(); ++i) {
        if (IsStorable(*notices[i])) {
            storable.push_back(i);
        } else {
            VX_LOG(logging::kLogWarning, "Notification %lld is too large to keep",
                   static_cast<long long>(notices[i]->id));
        }
    }
    // With 3 storable notices and a limit of 500, kept is 3 and nth_element gets the end iterator,
    // which changes nothing. With 600, kept is 500 and the newest 500 move to the front in no
    // particular order, which is enough for setting flags and cheaper than a full sort.
    const auto kept = std::min(storable.size(), static_cast<std::size_t>(limit));
    std::nth_element(
        storable.begin(), storable.begin() + static_cast<std::ptrdiff_t>(kept), storable.end(),
        [&notices](std::size_t a, std::size_t b) { return IsNewer(*notices[a], *notices[b]); });
    for (std::size_t i = 0; i < kept; ++i) {
        keep[storable[i]] = true;
    }
    return keep;
}

// The body of a "URL QUERY": the endpoint and the query text as a DataMap.
std::string UrlQueryBody(const char* url, const std::string& parameters) {
    DataMap map;
    map.Set("url", url);
    map.Set("parameters", parameters);
    return map.Serialise();
}

// The protocol client as the manager's host.
class ClientNotificationHost final : public UserNotificationManager::Host {
public:
    std::uint64_t UserId() override { return VexilonClient::Instance()->OwnUserId(); }
    bool IsNewSession() override { return VexilonClient::Instance()->IsNewSession(); }
    void Enqueue(const MediaRequestQueue::Handle& request) override {
        VexilonClient::Instance()->WebRequests().Enqueue(request);
    }
    std::string PreferredLanguage() override {
        // The first entry is the most preferred one. The fallback to "en" keeps front() from being
        // called on an empty vector and gives the poll a language in any case.
        const std::vector<std::string> languages = dates::PreferredLanguages();
        return languages.empty() ? std::string("en") : languages.front();
    }
};

} // namespace

// host_ binds to *ownHost_, so ownHost_ must stay declared before it: members are initialised in
// declaration order. The database is opened before subscribing because the handlers use the
// prepared statements.
UserNotificationManager::UserNotificationManager()
    : ownHost_(std::make_unique<ClientNotificationHost>()), host_(*ownHost_),
      path_(api::AppFolderPath(api::kAppDataFolder) + kFileName) {
    OpenDatabase();
    Subscribe();
}

// ownHost_ stays empty here, and the caller keeps ownership of the host.
UserNotificationManager::UserNotificationManager(Host& host, std::string path)
    : host_(host), path_(std::move(path)) {
    OpenDatabase();
    Subscribe();
}

// The subscriptions go before Stop(), since an announcement would start the timer again. Resetting
// the anchor then makes the weak handles of polls still in the queue yield null, so their replies
// are dropped.
UserNotificationManager::~UserNotificationManager() {
    connectionState_ = {};
    announced_ = {};
    sessionEnded_ = {};
    Stop();
    anchor_.reset();
}

void UserNotificationManager::Subscribe() {
    connectionState_ = api::ScopedSubscription::Variable(
        "connection.state", this, &UserNotificationManager::OnConnectionState);
    announced_ = api::ScopedSubscription::Event("notifications/new", this,
                                                &UserNotificationManager::OnAnnounced);
    sessionEnded_ =
        api::subscribe<api::events::SessionEnded>(this, &UserNotificationManager::OnSessionEnded);
}

// Also called by ResetDatabase for a fresh file. The table has to exist before the statements are
// prepared, because SQLite resolves table names when it compiles them. An existing table keeps its
// rows.
void UserNotificationManager::OpenDatabase() {
    if (db_.Open(path_) != SQLITE_OK) {
        VX_LOG(logging::kLogError, "Cannot open %s: %s", path_.c_str(), db_.ErrorMessage().c_str());
        return;
    }
    (void)db_.Execute(kCreateTable);
    insert_ = db_.Prepare(kInsert);
    countStatement_ = db_.Prepare(kCount);
    newest_ = db_.Prepare(kNewest);
}

// Runs on changes of the state variable and ignores all states but the connected one. The received
// event follows either way: at once when there is nothing to fetch, otherwise from the handling of
// the poll's reply.
void UserNotificationManager::OnConnectionState() {
    if (api::VX_GetVariableInt("connection.state") != VexilonClient::kConnected) {
        return;
    }
    // A file of an earlier version may hold more than is kept now.
    (void)DropOldestNotifications();
    // Counted after the trim, so that count_ starts from the rows that are really left.
    count_ = CountNotifications();
    if (ShouldPollForNotifications()) {
        Poll();
    } else {
        Emit(kReceived);
    }
}

// A resumed session does not poll here. In a new one the comparison is strict: with a newest row
// of 1000, an announced 1000 means nothing is missing and 1001 means a poll. An empty table counts
// as 0, so any positive announced time leads to a poll.
bool UserNotificationManager::ShouldPollForNotifications() {
    bool poll = false;
    if (host_.IsNewSession()) {
        const std::int64_t announced = api::VX_GetVariableInt64("notification/latest");
        poll = GetNewestTimestamp() < announced;
    }
    VX_LOG(logging::kLogVerbose, "%s", poll ? "Yes" : "No");
    return poll;
}

// The statements are prepared once and shared between calls, so each use binds the current user
// again. Bind positions start at 1, column positions at 0.
std::int64_t UserNotificationManager::ReadUserValue(sql::Statement& statement) {
    std::int64_t value = 0;
    (void)statement.BindInt64(1, static_cast<std::int64_t>(host_.UserId()));
    if (statement.Step() == SQLITE_ROW) {
        value = statement.ColumnInt64(0);
    }
    // The query stops after its first row. Without the reset it would stay active, hold its read
    // lock on the database and refuse the next bind.
    statement.Reset();
    return value;
}

// The 32-bit result matches what InsertNotification writes into the column. Without any row it is
// 0, which makes a poll ask from the very beginning.
std::int32_t UserNotificationManager::GetNewestTimestamp() {
    return static_cast<std::int32_t>(ReadUserValue(newest_));
}

std::int64_t UserNotificationManager::CountNotifications() {
    return ReadUserValue(countStatement_);
}

// Returns true only when a row was added. The plain INSERT fails on a notice that is already
// stored, so the caller does not count it twice. All eight parameters are bound on each call, so
// nothing is left over from the previous notice.
bool UserNotificationManager::InsertNotification(const Q::Notification& notification) {
    (void)insert_.BindInt64(1, notification.id);
    (void)insert_.BindInt64(2, static_cast<std::int64_t>(host_.UserId()));
    (void)insert_.BindInt64(3, notification.scope);
    (void)insert_.BindInt64(4, notification.type);
    (void)insert_.BindInt64(5, static_cast<std::int32_t>(notification.created.tv_sec));
    (void)insert_.BindText(6, notification.title);
    (void)insert_.BindText(7, notification.message);
    (void)insert_.BindText(8, notification.link);
    const int result = insert_.Step();
    insert_.Reset();
    return result == SQLITE_OK || result == SQLITE_DONE;
}

// Changes() reports the rows of the last completed change, so it is read only after the DELETE has
// finished. A failed DELETE returns 0 at once; otherwise the number of an earlier statement would
// be taken for dropped rows.
int UserNotificationManager::DropOldestNotifications() {
    sql::Statement drop = db_.Prepare(kDropOldest);
    (void)drop.BindInt64(1, static_cast<std::int64_t>(host_.UserId()));
    (void)drop.BindInt64(2, kMaxStoredNotifications);
    if (drop.Step() != SQLITE_DONE) {
        return 0;
    }
    return db_.Changes();
}

// The statement is built for each call because its text depends on count: with 0 there is no LIMIT
// clause, and parameters 2 and 3 do not exist. Each entry is a new object whose reference passes
// to the caller.
UserNotificationManager::notification_list
UserNotificationManager::LoadNotifications(std::uint64_t offset, int count) {
    VX_LOG(logging::kLogVerbose, "");
    notification_list list;
    std::string text = kLoad;
    if (count != 0) {
        text += kLimit;
    }
    sql::Statement load = db_.Prepare(text);
    (void)load.BindInt64(1, static_cast<std::int64_t>(host_.UserId()));
    if (count != 0) {
        // SQLite takes signed 64-bit integers and treats a negative OFFSET as 0. An unclamped
        // offset above the largest signed value would turn negative and return the first page
        // instead of an empty one.
        const std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
        (void)load.BindInt64(2, static_cast<std::int64_t>(offset < largest ? offset : largest));
        (void)load.BindInt64(3, count);
    }
    while (load.Step() == SQLITE_ROW) {
        auto* notification = new Q::Notification();
        notification->id = load.ColumnInt64(0);
        notification->scope = static_cast<std::int32_t>(load.ColumnInt64(1));
        notification->type = static_cast<std::int32_t>(load.ColumnInt64(2));
        notification->created.tv_sec = static_cast<std::int32_t>(load.ColumnInt64(3));
        notification->title = load.ColumnText(4);
        notification->message = load.ColumnText(5);
        notification->link = load.ColumnText(6);
        list.push_back(notification);
    }
    VX_LOG(logging::kLogVerbose, "Loaded %lu notifications from DB",
           static_cast<unsigned long>(list.size()));
    return list;
}

void UserNotificationManager::Poll() {
    host_.Enqueue(MediaRequestQueue::Handle(new UserNotificationPoll(
        GetNewestTimestamp(), host_.PreferredLanguage(), anchor_.handle())));
}

void UserNotificationManager::SendClear() {
    host_.Enqueue(MediaRequestQueue::Handle(new UserNotificationsClear(GetNewestTimestamp())));
}

// The connection is closed before its file is unlinked, and OpenDatabase then prepares the
// statements anew, since the old ones belonged to the closed connection. If the unlink fails, this
// is logged and the existing file is opened again.
void UserNotificationManager::ResetDatabase() {
    db_.Close();
    if (::unlink(path_.c_str()) != 0) {
        VX_LOG(logging::kLogWarning, "Cannot remove %s", path_.c_str());
    }
    OpenDatabase();
}

// SendClear comes first because it reads the newest timestamp from the rows that ResetDatabase
// removes; after the reset it would send 0. The event comes last, so that listeners find a count
// of 0 and an empty table.
void UserNotificationManager::ClearAll() {
    SendClear();
    count_ = 0;
    ResetDatabase();
    Emit(kClearAll);
}

void UserNotificationManager::OnAnnounced() {
    // Each announcement restarts the wait, so a burst gives one poll.
    Start(kAnnouncementDelayMs);
}

void UserNotificationManager::OnTimer() {
    // Stopping first makes one announcement delay lead to one poll, even with a timer that
    // repeats.
    Stop();
    Poll();
}

// Only the count in memory is cleared. The rows stay in the file and are counted again at the next
// connected state.
void UserNotificationManager::OnSessionEnded() {
    count_ = 0;
    Emit(kClearAll);
}

void UserNotificationManager::HandlePollReply(const Json::Value& root,
                                              UserNotificationPoll& request) {
    if (root.isNull()) {
        VX_LOG(logging::kLogError, "No root object!");
        return;
    }
    if (!root.isArray()) {
        VX_LOG(logging::kLogError, "Root object is not an array!");
        return;
    }
    // An error comes as the first element of the array, in the form
    // [{"name":"error","value":{"code":5}}], which would set request.code to 5. The received event
    // is still sent, so that listeners waiting for the poll are not left hanging. An empty array
    // is no error and runs through the steps below.
    if (!root.empty()) {
        const Json::Value* name = json::Member(root[0], "name");
        if (name != nullptr && name->isString() && name->asString() == "error") {
            const Json::Value* value = json::Member(root[0], "value");
            const Json::Value* code = value != nullptr ? json::Member(*value, "code") : nullptr;
            if (code != nullptr && ProvIF::IsJsonInteger(*code)) {
                request.code = static_cast<std::int32_t>(code->asLargestInt());
            }
            VX_LOG(logging::kLogError, "Error retrieving notifications: %d", request.code);
            Emit(kReceived);
            return;
        }
    }
    // Opened only after the early returns. The inserts and the trim are committed together, which
    // spares a commit per row.
    sql::Transaction transaction(db_);
    VX_LOG(logging::kLogVerbose, "Received %u notifications", root.size());
    std::vector<Q::Notification*> notices;
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        if (ProvIF::IsJsonObjectOrNull(root[i])) {
            notices.push_back(ParseUserNotificationsJson(root[i]));
        }
    }
    const std::vector<bool> store = NoticesToStore(notices, kMaxStoredNotifications);
    // These flags limit each special event to one per reply, however many notices of that type it
    // holds.
    bool clearCacheSeen = false;
    bool achievementSeen = false;
    for (std::size_t i = 0; i < notices.size(); ++i) {
        Q::Notification* const notification = notices[i];
        // A notice that is too large or already stored is not counted, but its type is still
        // looked at below and can raise an event.
        if (store[i] && InsertNotification(*notification)) {
            ++count_;
        }
        // The type is copied out first, because release() may destroy the notice.
        const std::int32_t type = notification->type;
        notification->release();
        if (type == Q::Notification::kTypeClearCache && !clearCacheSeen) {
            clearCacheSeen = true;
            Emit(kClearCache);
        } else if (type == Q::Notification::kTypeAchievement && !achievementSeen) {
            achievementSeen = true;
            Emit(kAchievement);
        }
    }
    // With 498 rows and 5 new ones the count rises to 503, the trim removes 3, and 500 remain. The
    // lower bound of 0 matters when count_ was reset while the rows stayed in the file, as
    // OnSessionEnded does.
    count_ = std::max<std::int64_t>(0, count_ - DropOldestNotifications());
    (void)transaction.Commit();
    Emit(kReceived);
}

// Does not return null: a missing field or one of the wrong type leaves the default in the new
// notice. The caller must release the result even when little could be read.
Q::Notification* ParseUserNotificationsJson(const Json::Value& item) {
    auto* notification = new Q::Notification();
    if (const Json::Value* name = json::Member(item, "name"); name != nullptr && name->isString()) {
        const std::string scope = name->asString();
        if (scope == "global") {
            notification->scope = Q::Notification::kScopeGlobal;
        } else if (scope == "private") {
            notification->scope = Q::Notification::kScopePrivate;
        }
    }
    const Json::Value* value = json::Member(item, "value");
    if (value == nullptr || !value->isObject()) {
        return notification;
    }
    // The scope decides which id field is read, so it has to be known by now. With any other scope
    // the id keeps its default.
    const char* idName =
        notification->scope == Q::Notification::kScopeGlobal    ? "notification_global_id"
        : notification->scope == Q::Notification::kScopePrivate ? "notification_private_id"
                                                                : nullptr;
    if (idName != nullptr) {
        if (const Json::Value* id = json::Member(*value, idName)) {
            notification->id = ProvIF::NumericAsInt64(*id).value_or(0);
        }
    }
    if (const Json::Value* type = json::Member(*value, "notification_type_id");
        type != nullptr && ProvIF::IsJsonInteger(*type)) {
        notification->type = static_cast<std::int32_t>(type->asLargestInt());
    }
    if (const Json::Value* created = json::Member(*value, "created_at_time");
        created != nullptr && ProvIF::IsJsonInteger(*created)) {
        notification->created.tv_sec = static_cast<std::int32_t>(created->asLargestInt());
    }
    // Pairs each JSON name with the member it fills, so another text field needs only one more
    // pair.
    for (const auto& [key, field] : {std::pair{"title", &Q::Notification::title},
                                     std::pair{"message", &Q::Notification::message},
                                     std::pair{"link", &Q::Notification::link}}) {
        if (const Json::Value* text = json::Member(*value, key);
            text != nullptr && text->isString()) {
            notification->*field = text->asString();
        }
    }
    return notification;
}

UserNotificationManager::UserNotificationPoll::UserNotificationPoll(
    std::int32_t timestamp, const std::string& language,
    fwk::WeakHandle<UserNotificationManager> manager)
    : manager_(std::move(manager)) {
    // For timestamp 1000 and language "en" the query text is
    // "format=json&timestamp=1000&device_id=2&language=en".
    packet.command = "URL QUERY";
    std::string parameters = "format=json";
    parameters += "&timestamp=" + std::to_string(timestamp);
    parameters += "&device_id=" + std::to_string(kDeviceId);
    parameters += "&language=" + language;
    packet.body = UrlQueryBody("notify", parameters);
}

void UserNotificationManager::UserNotificationPoll::OnResponse(
    const Json::Value& root, const fwk::HttpResponse& /*response*/) {
    // The request can outlive the manager in the queue; the handle then gives null and the reply
    // is ignored.
    if (UserNotificationManager* const manager = manager_.get()) {
        manager->HandlePollReply(root, *this);
    }
}

// This request does not override OnResponse, so the manager learns nothing of the outcome.
// ClearAll empties the local file without waiting for it.
UserNotificationManager::UserNotificationsClear::UserNotificationsClear(std::int32_t timestamp) {
    VX_LOG(logging::kLogVerbose, "%d", timestamp);
    packet.command = "URL QUERY";
    std::string parameters = "format=json";
    parameters += "&device_id=" + std::to_string(kDeviceId);
    parameters += "&timestamp=" + std::to_string(timestamp);
    packet.body = UrlQueryBody("notify_clear", parameters);
}
