/*
 * Drives the notification manager through its real triggers and checks what it asks for, stores
 * and announces. The fake host keeps queued requests instead of sending them; a test sets session
 * variables or emits events, advances the timers, and answers a kept request with a hand-made HTTP
 * reply. The results are read back through the manager's count and lists, through the database
 * file itself and through the recorded event names. Rows from an earlier run have to be seeded
 * before the manager under test is made. The last test checks the parser of single items without a
 * manager.
 */
#include "core/client/UserNotificationManager.h"
#include "core/api/DataStoreObjects.h"

#include "core/client/UserNotificationManagerComponent.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiVariables.h"
#include "core/api/DataMap.h"
#include "core/api/Notification.h"
#include "core/api/ScopedSubscription.h"
#include "core/quorvane/SqlConnection.h"
#include "support/json/JsonReply.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The client as the manager sees it: a user, a session kind, and the requests it queued.
class FakeNotificationHost final : public UserNotificationManager::Host {
public:
    std::uint64_t UserId() override { return userId; }
    bool IsNewSession() override { return newSession; }
    // Keeping the handle keeps the request alive, so a test can answer it later, even after the
    // manager is gone.
    void Enqueue(const MediaRequestQueue::Handle& request) override { sent.push_back(request); }
    std::string PreferredLanguage() override { return "de-CH"; }

    // Differs from the ids 1 and 999 that the tests use for other users' rows.
    std::uint64_t userId = 4242;
    bool newSession = true;
    std::vector<MediaRequestQueue::Handle> sent;
};

// One row of the table in its column order. The message and link are left out because Seed stores
// them as empty strings.
struct Row {
    std::int64_t id;
    std::uint64_t user;
    int scope;
    int type;
    std::int32_t created;
    std::string title;
};

// The endpoint and parameters of a "URL QUERY" body.
std::pair<std::string, std::string> QueryOf(const MediaRequestQueue::Handle& request) {
    EXPECT_EQ(request->packet.command, "URL QUERY");
    DataMap map;
    EXPECT_TRUE(map.Parse(request->packet.body));
    const std::string* url = map.Find("url");
    const std::string* parameters = map.Find("parameters");
    return {url != nullptr ? *url : "<none>", parameters != nullptr ? *parameters : "<none>"};
}

// A notification item of a poll reply.
std::string Item(const char* scope, std::int64_t id, int type, std::int32_t created,
                 const std::string& title = "t") {
    // The scope is part of the id's member name: "global" gives notification_global_id. An id
    // under the other scope's name would not be found by the parser.
    const std::string idName = std::string("notification_") + scope + "_id";
    return std::string(R"({"name":")") + scope + R"(","value":{")" + idName +
           "\":" + std::to_string(id) + R"(,"notification_type_id":)" + std::to_string(type) +
           R"(,"created_at_time":)" + std::to_string(created) + R"(,"title":")" + title +
           R"(","message":"m","link":"http://l"}})";
}

class UserNotificationManagerTest : public qvtest::SessionTest {
protected:
    // Each handler appends its event's name to events, so the vector shows both which events came
    // and in what order. Tests that care about a later step clear it first.
    UserNotificationManagerTest() {
        for (const char* name :
             {"notifications/received", "notifications/clearall",
              "notification/received/clearcache", "notification/received/achievement"}) {
            subscriptions_.push_back(api::ScopedSubscription::Event(
                name, [this, name](void*) { events.push_back(name); }));
        }
    }

    [[nodiscard]] std::string path() const { return folder() + "/notifications.db3"; }

    // The new manager is built before the old one is destroyed by the assignment. A test that must
    // not have two alive at once resets manager first.
    UserNotificationManager& Make() {
        manager = std::make_unique<UserNotificationManager>(host, path());
        return *manager;
    }

    // Rows written straight into the file, as an earlier run left them.
    void Seed(const std::vector<Row>& rows) {
        // The temporary manager must come first, as the inserts below need its table. It lives
        // until Seed returns, and the manager under test is made only afterwards.
        UserNotificationManager made(host, path()); // creates the table
        sql::Connection db;
        ASSERT_EQ(db.Open(path()), SQLITE_OK);
        // One transaction around the loop saves a commit for each row, which matters for the tests
        // that seed a whole table.
        ASSERT_EQ(db.Begin(), SQLITE_OK);
        for (const Row& row : rows) {
            // Values are bound by position, so this relies on the column order that the schema
            // test pins down.
            sql::Statement insert =
                db.Prepare("INSERT INTO notifications VALUES (?, ?, ?, ?, ?, ?, '', '')");
            (void)insert.BindInt64(1, row.id);
            (void)insert.BindInt64(2, static_cast<std::int64_t>(row.user));
            (void)insert.BindInt64(3, row.scope);
            (void)insert.BindInt64(4, row.type);
            (void)insert.BindInt64(5, row.created);
            (void)insert.BindText(6, row.title);
            // A second row with the same id, user and scope breaks the primary key and fails here.
            // The same id under another user or scope is accepted.
            ASSERT_EQ(insert.Step(), SQLITE_DONE);
        }
        ASSERT_EQ(db.Commit(), SQLITE_OK);
    }

    // Reaching 100 is what the manager acts on. Going through 70 first makes that step a change of
    // value even if the variable already stood at 100.
    static void GoOnline() {
        api::VX_SetVariableInt("connection.state", 70);
        api::VX_SetVariableInt("connection.state", 100);
    }

    // Answers a request the way the queue hands over a "URL" reply.
    static void Answer(const MediaRequestQueue::Handle& request, const std::string& body,
                       const std::string& status = "HTTP/1.1 200 OK") {
        fwk::VexilonPacket reply("URL");
        // The body carries the status line and headers as well, as the request parses a whole HTTP
        // reply. Content-Length counts bytes, not characters, so UTF-8 text is measured correctly.
        reply.body =
            status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        request->OnURL(reply);
    }

    // Returns the titles in the order the manager lists them. The title is copied before the
    // release, because the caller owns a reference to each notification and giving it up may end
    // the object.
    [[nodiscard]] std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (Q::Notification* notification : manager->LoadAllNotifications()) {
            titles.push_back(notification->title);
            notification->release();
        }
        return titles;
    }

    // The order of these members matters at destruction, which runs backwards: the subscriptions
    // end first, so no handler writes to a destroyed events vector, and the manager goes before
    // the host it refers to.
    FakeNotificationHost host;
    std::unique_ptr<UserNotificationManager> manager;
    std::vector<std::string> events;

private:
    std::vector<api::ScopedSubscription> subscriptions_;
};

// SQLite keeps the text of the CREATE TABLE statement, so the comparison covers names, quoting,
// column order and the key, character by character. The steps after it allow one more schema
// entry, the key's index, and then nothing.
TEST_F(UserNotificationManagerTest, TheFileHoldsExactlyTheNotificationsTable) {
    Make();
    sql::Connection db;
    ASSERT_EQ(db.Open(path()), SQLITE_OK);
    sql::Statement schema = db.Prepare("SELECT name, sql FROM sqlite_master");
    ASSERT_EQ(schema.Step(), SQLITE_ROW);
    EXPECT_EQ(schema.ColumnText(0), "notifications");
    EXPECT_EQ(schema.ColumnText(1),
              "CREATE TABLE `notifications` ( `notification_id` INTEGER NOT NULL, "
              "`subscriber_id` INTEGER NOT NULL, `scope` INTEGER NOT NULL, `type` INTEGER NOT "
              "NULL, `created_timestamp` INTEGER NOT NULL, `title` TEXT NOT NULL, `message` "
              "TEXT NOT NULL, `link` TEXT NOT NULL, PRIMARY KEY (`notification_id`, "
              "`subscriber_id`, `scope`) )");
    // The primary key's own index.
    ASSERT_EQ(schema.Step(), SQLITE_ROW);
    EXPECT_EQ(schema.Step(), SQLITE_DONE);
}

// On reaching 100, a new session compares "notification/latest" with the user's newest stored
// time, here 100. 101 is newer and leads to a poll; 100 and 50 are not. Without a poll
// "notifications/received" is emitted at once, while with one it has to wait for the reply, so
// events is still empty.
TEST_F(UserNotificationManagerTest,
       GoingOnlinePollsOnlyForNewerAnnouncedNotificationsOfANewSession) {
    struct Case {
        const char* what;
        bool newSession;
        std::int64_t announced;
        bool poll;
    };
    // The user's newest stored notification was made at 100; another user's at 500.
    const Case cases[] = {
        {"newer announced", true, 101, true},
        {"same time announced", true, 100, false},
        {"older announced", true, 50, false},
        {"resumed session", false, 101, false},
    };
    // The row of user 1 has time 500. If it were counted, 101 would no longer be newer, the first
    // case would send no poll, and the count would be 3 instead of 2.
    Seed({{1, host.userId, 1, 0, 100, "a"},
          {2, host.userId, 2, 0, 90, "b"},
          {3, 1, 1, 0, 500, "c"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.sent.clear();
        events.clear();
        host.newSession = c.newSession;
        api::VX_SetVariableInt64("notification/latest", c.announced);
        Make();
        api::VX_SetVariableInt("connection.state", 70);
        // State 70 alone must not start a poll; only the step to 100 does.
        EXPECT_TRUE(host.sent.empty());
        api::VX_SetVariableInt("connection.state", 100);
        EXPECT_EQ(manager->Count(), 2);
        if (c.poll) {
            ASSERT_EQ(host.sent.size(), 1U);
            // The timestamp is the newest stored time of this user, not the announced one, so the
            // server can tell which notices are still wanted.
            EXPECT_EQ(QueryOf(host.sent[0]),
                      (std::pair<std::string, std::string>{
                          "notify", "format=json&timestamp=100&device_id=2&language=de-CH"}));
            EXPECT_TRUE(events.empty());
        } else {
            EXPECT_TRUE(host.sent.empty());
            EXPECT_EQ(events, std::vector<std::string>{"notifications/received"});
        }
        // Ends this manager before the next case sets its variables; otherwise it would still
        // listen and could add its own requests and events.
        manager.reset();
    }
}

// Type 9 gives the clearcache event and type 7 the achievement event, each once for the whole
// reply although two items of each type arrive. "notifications/received" comes last. The number 7
// and the string at the end of the array are no objects and are passed over.
TEST_F(UserNotificationManagerTest, PollRepliesStoreCountAndAnnounceOnce) {
    api::VX_SetVariableInt64("notification/latest", 10);
    Seed({{5, host.userId, 2, 0, 1, "already stored"}});
    Make();
    GoOnline();
    ASSERT_EQ(host.sent.size(), 1U);
    EXPECT_EQ(manager->Count(), 1);
    Answer(host.sent[0], "[" + Item("global", 11, 9, 20, "clear one") + "," +
                             Item("private", 5, 7, 30, "repeat") + "," +
                             Item("private", 12, 9, 40, "clear two") + "," +
                             Item("private", 13, 7, 50, "achieved") + ",7,\"text\"]");
    EXPECT_EQ(events, (std::vector<std::string>{"notification/received/clearcache",
                                                "notification/received/achievement",
                                                "notifications/received"}));
    // The repeated private notice 5 is not stored again and not counted.
    EXPECT_EQ(manager->Count(), 4);
    // Sorted by creation time 50, 40, 20 and 1. Notice 5 keeps its stored title, so the repeat did
    // not overwrite the row either.
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"achieved", "clear two", "clear one", "already stored"}));
}

TEST_F(UserNotificationManagerTest, AHugeReplyKeepsOnlyTheNewestNotices) {
    constexpr int kMax = UserNotificationManager::kMaxStoredNotifications;
    constexpr int kSent = 20000;
    Seed({{1, host.userId, 1, 0, 5, "older than the reply"}, {1, 999, 1, 0, 5, "someone else"}});
    Make();
    GoOnline();
    EXPECT_EQ(manager->Count(), 1);
    api::VX_EmitEvent("notifications/new", nullptr);
    // The poll comes from the announcement event and its delay. Going online sent none, as the
    // single request shows.
    timers_.advance(UserNotificationManager::kAnnouncementDelayMs);
    ASSERT_EQ(host.sent.size(), 1U);
    // Creation times 10..20009 in a scrambled order, so the newest are not simply the first.
    std::string body = "[";
    for (int i = 0; i < kSent; ++i) {
        // 7919 and 20000 share no factor, so each i gets a different time: i = 0 gives 10, i = 1
        // gives 7929, and i = 3 gives 10 + 23757 % 20000 = 3767. The largest product is about 158
        // million and fits an int.
        const int created = 10 + (i * 7919) % kSent;
        body += (i == 0 ? "" : ",") + Item(i % 2 == 0 ? "global" : "private", 100 + i, 0, created,
                                           std::to_string(created));
    }
    body += "]";
    Answer(host.sent[0], body);

    EXPECT_EQ(manager->Count(), kMax);
    const std::vector<std::string> titles = Titles();
    ASSERT_EQ(titles.size(), static_cast<std::size_t>(kMax));
    // The newest time is 10 + 19999 = 20009. The kMax newest run down without gaps to 20010 -
    // kMax, and the seeded row of time 5 falls out.
    EXPECT_EQ(titles.front(), std::to_string(10 + kSent - 1));
    EXPECT_EQ(titles.back(), std::to_string(10 + kSent - kMax));
    // Another user's notices are theirs to keep.
    sql::Connection db;
    ASSERT_EQ(db.Open(path()), SQLITE_OK);
    sql::Statement others =
        db.Prepare("SELECT COUNT(*) FROM notifications WHERE subscriber_id = 999");
    ASSERT_EQ(others.Step(), SQLITE_ROW);
    EXPECT_EQ(others.ColumnInt64(0), 1);
}

TEST_F(UserNotificationManagerTest, AFileOfAnEarlierRunIsCutToTheNewestOnGoingOnline) {
    constexpr int kMax = UserNotificationManager::kMaxStoredNotifications;
    std::vector<Row> rows;
    for (int i = 0; i < kMax + 100; ++i) {
        // Times rise with the id, so cutting kMax + 100 rows to kMax drops ids 0 to 99 and leaves
        // "100" as the oldest.
        rows.push_back({i, host.userId, 1, 0, 1000 + i, std::to_string(i)});
    }
    Seed(rows);
    // A resumed session does not poll, so the cut has to come from going online itself and not
    // from storing a reply.
    host.newSession = false;
    Make();
    GoOnline();
    EXPECT_EQ(manager->Count(), kMax);
    const std::vector<std::string> titles = Titles();
    ASSERT_EQ(titles.size(), static_cast<std::size_t>(kMax));
    EXPECT_EQ(titles.back(), "100");
}

// Each limit is inclusive: a text of exactly the maximum size is kept, and one byte more in any
// one of the three fields keeps the whole notice out. The neighbouring notice is stored either
// way, so the count rises by 2 or by 1.
TEST_F(UserNotificationManagerTest, ANoticeWithAnOversizedTextIsNotStored) {
    struct Case {
        const char* what;
        std::size_t title;
        std::size_t message;
        std::size_t link;
        bool stored;
    };
    const Case cases[] = {
        {"largest kept", UserNotificationManager::kMaxTitleBytes,
         UserNotificationManager::kMaxMessageBytes, UserNotificationManager::kMaxLinkBytes, true},
        {"title", UserNotificationManager::kMaxTitleBytes + 1, 1, 1, false},
        {"message", 1, UserNotificationManager::kMaxMessageBytes + 1, 1, false},
        {"link", 1, 1, UserNotificationManager::kMaxLinkBytes + 1, false},
    };
    Make();
    std::int64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.sent.clear();
        events.clear();
        const std::int64_t before = manager->Count();
        api::VX_EmitEvent("notifications/new", nullptr);
        timers_.advance(UserNotificationManager::kAnnouncementDelayMs);
        ASSERT_EQ(host.sent.size(), 1U);
        // A fresh id in each case keeps the rows from colliding on the primary key, which would
        // leave the count unchanged for another reason. The small notice uses 1000 + id likewise.
        ++id;
        const std::string item =
            std::string(R"({"name":"global","value":{)") + R"("notification_global_id":)" +
            std::to_string(id) + R"(,"notification_type_id":9,"created_at_time":)" +
            std::to_string(100 + id) + R"(,"title":")" + std::string(c.title, 't') +
            R"(","message":")" + std::string(c.message, 'm') + R"(","link":")" +
            std::string(c.link, 'l') + R"("}})";
        // A small notice in the same reply is stored whatever happens to the large one.
        Answer(host.sent[0], "[" + item + "," + Item("global", 1000 + id, 0, 1) + "]");
        EXPECT_EQ(manager->Count(), before + (c.stored ? 2 : 1));
        // Its order is still announced.
        EXPECT_EQ(events, (std::vector<std::string>{"notification/received/clearcache",
                                                    "notifications/received"}));
    }
}

// Any array counts as an answer and emits "notifications/received", even when empty or holding an
// error. Null or a bare object emits nothing. The error code is taken only from a number: 5 gives
// 5, but "5" leaves 0. The global item with an empty value has no id and is not stored.
TEST_F(UserNotificationManagerTest, RepliesWithoutNotices) {
    struct Case {
        const char* body;
        std::vector<std::string> events;
        std::int32_t code;
    };
    const Case cases[] = {
        {"[]", {"notifications/received"}, 0},
        {R"([{"name":"error","value":{"code":5}},)"
         R"({"name":"global","value":{}}])",
         {"notifications/received"},
         5},
        {R"([{"name":"error","value":{"code":"5"}}])", {"notifications/received"}, 0},
        {"null", {}, 0},
        {R"({"name":"global"})", {}, 0},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        events.clear();
        host.sent.clear();
        api::VX_EmitEvent("notifications/new", nullptr);
        timers_.advance(UserNotificationManager::kAnnouncementDelayMs);
        ASSERT_EQ(host.sent.size(), 1U);
        Answer(host.sent[0], c.body);
        EXPECT_EQ(events, c.events);
        // The host keeps requests by their base type, so the cast also checks that the
        // announcement queued a poll and no other kind of request.
        const auto* poll =
            dynamic_cast<UserNotificationManager::UserNotificationPoll*>(host.sent[0].get());
        ASSERT_NE(poll, nullptr);
        EXPECT_EQ(poll->code, c.code);
        EXPECT_EQ(manager->Count(), 0);
        EXPECT_TRUE(Titles().empty());
    }
}

// Every announcement restarts the delay. They come at 0, 400 and 800 ms, so the poll is due at
// 1800: nothing is sent at 1799, one request goes out at 1800, and none follows in the next 5000
// ms.
TEST_F(UserNotificationManagerTest, AnnouncementsWithinASecondGiveOnePollASecondAfterTheLast) {
    Make();
    api::VX_EmitEvent("notifications/new", nullptr);
    timers_.advance(400);
    api::VX_EmitEvent("notifications/new", nullptr);
    timers_.advance(400);
    api::VX_EmitEvent("notifications/new", nullptr);
    timers_.advance(999);
    EXPECT_TRUE(host.sent.empty());
    timers_.advance(1);
    ASSERT_EQ(host.sent.size(), 1U);
    EXPECT_EQ(QueryOf(host.sent[0]).first, "notify");
    timers_.advance(5000);
    EXPECT_EQ(host.sent.size(), 1U);
}

TEST_F(UserNotificationManagerTest, PagesComeNewestFirstWithTiesByIdForTheSignedInUserOnly) {
    std::vector<Row> rows;
    // Ids 9 and 10 share the time 1005, and ids 19 and 20 share 1010. Scopes alternate within a
    // pair, so the order must not depend on them. The other user's rows have time 5000 and would
    // fill the first page if they were not filtered out.
    for (int i = 1; i <= 20; ++i) {
        // Two notices per second; the larger id of a pair comes first.
        rows.push_back({i, host.userId, 1 + i % 2, 0, 1000 + (i + 1) / 2, std::to_string(i)});
        rows.push_back({i, 999, 1, 0, 5000, "someone else"});
    }
    Seed(rows);
    Make();
    // The first argument is the number of notices to skip and the second the page size. The order
    // is 20, 19, 18 and so on, so skipping ten leaves 10 to 6.
    UserNotificationManager::notification_list page = manager->LoadNotifications(10, 5);
    std::vector<std::string> titles;
    for (Q::Notification* notification : page) {
        titles.push_back(notification->title);
        // The list hands over the only reference to each notification, so the caller must release
        // every one.
        EXPECT_EQ(notification->refCount(), 1);
        EXPECT_EQ(notification->created.tv_usec, 0);
        notification->release();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"10", "9", "8", "7", "6"}));
    EXPECT_EQ(Titles().size(), 20U);
    const UserNotificationManager::notification_list past = manager->LoadNotifications(40, 5);
    EXPECT_TRUE(past.empty());
}

TEST_F(UserNotificationManagerTest, StoredFieldsComeBackAsTheyWere) {
    Make();
    api::VX_EmitEvent("notifications/new", nullptr);
    timers_.advance(1000);
    ASSERT_EQ(host.sent.size(), 1U);
    // The id is 2^53 + 1, which a double cannot hold; it rounds to the even neighbour 2^53. The
    // markup characters, the UTF-8 text and the link have to pass through the parser and the
    // database unchanged.
    Answer(host.sent[0],
           R"([{"name":"private","value":{"notification_private_id":9007199254740993,)"
           R"("notification_type_id":3,"created_at_time":1700000000,"title":"Tea & <cake>",)"
           R"("message":"Grüße","link":"quorvane://group/12"}}])");
    UserNotificationManager::notification_list all = manager->LoadAllNotifications();
    ASSERT_EQ(all.size(), 1U);
    const Q::Notification& n = *all[0];
    EXPECT_EQ(n.id, 9007199254740992); // read through a double, as the service's reader does
    EXPECT_EQ(n.scope, 2);
    EXPECT_EQ(n.type, 3);
    EXPECT_EQ(n.created.tv_sec, 1700000000);
    EXPECT_EQ(n.title, "Tea & <cake>");
    EXPECT_EQ(n.message, "Grüße");
    EXPECT_EQ(n.link, "quorvane://group/12");
    EXPECT_STREQ(n.className(), "Q::Notification");
    // n refers to this object, so the release has to come after the last check.
    all[0]->release();
}

// Ending the session only resets the count and tells listeners to clear. The rows stay, so the
// list still finds the title although Count is 0.
TEST_F(UserNotificationManagerTest, SessionEndZeroesTheCountAndKeepsTheFile) {
    Seed({{1, host.userId, 1, 0, 100, "kept"}});
    Make();
    GoOnline();
    EXPECT_EQ(manager->Count(), 1);
    events.clear();
    api::VX_EmitEvent("Connection/SessionEnded", nullptr);
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_EQ(events, std::vector<std::string>{"notifications/clearall"});
    EXPECT_EQ(Titles(), std::vector<std::string>{"kept"});
}

TEST_F(UserNotificationManagerTest, ClearAllTellsTheServerAndStartsAnEmptyFile) {
    Seed({{1, host.userId, 1, 0, 100, "a"}, {2, host.userId, 1, 0, 250, "b"}});
    Make();
    GoOnline();
    events.clear();
    // The request names 250, the newest stored time, which has to be read before the rows are
    // removed.
    manager->ClearAll();
    ASSERT_EQ(host.sent.size(), 1U);
    EXPECT_EQ(QueryOf(host.sent[0]), (std::pair<std::string, std::string>{
                                         "notify_clear", "format=json&device_id=2&timestamp=250"}));
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_EQ(events, std::vector<std::string>{"notifications/clearall"});
    EXPECT_TRUE(Titles().empty());
    // Its reply changes nothing; the new file takes notices again.
    Answer(host.sent[0], R"([{"name":"success","value":{}}])");
    api::VX_EmitEvent("notifications/new", nullptr);
    timers_.advance(1000);
    ASSERT_EQ(host.sent.size(), 2U);
    // With the file empty there is no newest time, so the poll asks from 0. The old request is
    // still in host.sent, which is why this one has index 1.
    EXPECT_EQ(QueryOf(host.sent[1]).second, "format=json&timestamp=0&device_id=2&language=de-CH");
    Answer(host.sent[1], "[" + Item("global", 3, 0, 300, "after") + "]");
    EXPECT_EQ(Titles(), std::vector<std::string>{"after"});
    EXPECT_EQ(manager->Count(), 1);
}

TEST_F(UserNotificationManagerTest, AReplyAfterTheManagerWentReachesNobody) {
    Make();
    api::VX_EmitEvent("notifications/new", nullptr);
    timers_.advance(1000);
    ASSERT_EQ(host.sent.size(), 1U);
    // The request outlives the manager through the handle in host.sent. A late reply must neither
    // reach the destroyed manager nor emit events, even for a type 9 notice that would otherwise
    // give two.
    manager.reset();
    events.clear();
    Answer(host.sent[0], "[" + Item("global", 1, 9, 1) + "]");
    EXPECT_TRUE(events.empty());
}

TEST_F(UserNotificationManagerTest, AFileThatCannotBeOpenedStoresNothingAndCountsZero) {
    // SQLite does not create missing folders, so the open fails. The manager still polls, since 10
    // is newer than nothing stored, and still announces the reply; only storing, counting and
    // listing come up empty.
    manager = std::make_unique<UserNotificationManager>(host, folder() + "/missing/dir/n.db3");
    api::VX_SetVariableInt64("notification/latest", 10);
    GoOnline();
    ASSERT_EQ(host.sent.size(), 1U);
    Answer(host.sent[0], "[" + Item("global", 1, 9, 1) + "]");
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_TRUE(manager->LoadAllNotifications().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"notification/received/clearcache",
                                                "notifications/received"}));
}

TEST_F(UserNotificationManagerTest, TheStartUpComponentMakesTheManagerInTheDataFolder) {
    client::UserNotificationManagerComponent component;
    EXPECT_EQ(component.name(), "user-notification manager");
    component.start();
    ASSERT_TRUE(UserNotificationManager::HasInstance());
    const std::string& made = UserNotificationManager::Instance()->Path();
    // "/notifications.db3" is 18 characters long, so this compares the end of the path, and the
    // next check compares its start with the session's folder.
    EXPECT_EQ(made.substr(made.size() - 18), "/notifications.db3");
    EXPECT_EQ(made.rfind(folder(), 0), 0U) << made;
    component.stop();
    EXPECT_FALSE(UserNotificationManager::HasInstance());
}

TEST(UserNotificationItem, ScopeNamesTheIdMemberAndOnlyTypedMembersCount) {
    // This test has no session fixture, so it makes the object store itself, before the first
    // notification and for longer than the last.
    const vexilon::DataStoreObjects store;
    struct Case {
        const char* json;
        std::int64_t id;
        std::int32_t scope;
        std::int32_t type;
        std::int64_t created;
        const char* title;
    };
    // Numbers are cut to whole ids, so 12.9 gives 12, and true counts as 1; a string or a number
    // too large for the field gives 0. The type and time are stricter, as 9.0 and "5" both give 0.
    // An unknown name gives scope 0 and no id, but its title is still read.
    const Case cases[] = {
        {R"({"name":"global","value":{"notification_global_id":12.9}})", 12, 1, 0, 0, ""},
        {R"({"name":"global","value":{"notification_private_id":12}})", 0, 1, 0, 0, ""},
        {R"({"name":"private","value":{"notification_private_id":true}})", 1, 2, 0, 0, ""},
        {R"({"name":"private","value":{"notification_private_id":"12"}})", 0, 2, 0, 0, ""},
        {R"({"name":"private","value":{"notification_private_id":1e300}})", 0, 2, 0, 0, ""},
        {R"({"name":"other","value":{"notification_global_id":3,"title":"x"}})", 0, 0, 0, 0, "x"},
        {R"({"name":"global","value":{"notification_type_id":9.0,"created_at_time":"5"}})", 0, 1, 0,
         0, ""},
        {R"({"name":"global","value":{"notification_type_id":9,"created_at_time":5,)"
         R"("title":7}})",
         0, 1, 9, 5, ""},
        {R"({"name":"global","value":[1,2]})", 0, 1, 0, 0, ""},
        {"null", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Json::Value item;
        std::string error;
        ASSERT_TRUE(json::Parse(c.json, item, error)) << error;
        // The parser returns an object even for null or a value that is an array, with the fields
        // at their defaults. The checks below do not leave the loop early, so the release is
        // always reached.
        Q::Notification* n = ParseUserNotificationsJson(item);
        EXPECT_EQ(n->id, c.id);
        EXPECT_EQ(n->scope, c.scope);
        EXPECT_EQ(n->type, c.type);
        EXPECT_EQ(n->created.tv_sec, c.created);
        EXPECT_EQ(n->title, c.title);
        n->release();
    }
}

} // namespace
