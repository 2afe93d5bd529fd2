/*
 * Checks how the client picks up, stores and clears the server's user notices, and how provider
 * queries fill contacts and groups. The fixture logs notification events by name in order of
 * arrival, and tests pump until a given name appears and then compare the log with the stored
 * titles. The notification manager is installed by the test itself, so that it can be placed
 * before sign-in. The provider test records completed requests through a plain callback and
 * compares the results with the client's own objects.
 */
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Notification.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/ProvIF.h"
#include "core/client/UserNotificationManager.h"
#include "core/client/VexilonClient.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The user-notification manager of the running client against the server's notices.
class NotificationsE2E : public connectiontest::SignedInClient {
protected:
    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        for (const char* name :
             {"notifications/new", "notifications/received", "notification/received/clearcache",
              "notification/received/achievement", "notifications/clearall"}) {
            // Capturing the bare pointer is enough, since the names are string literals and
            // outlive the loop and the subscriptions.
            watches_.push_back(api::ScopedSubscription::Event(
                name, [this, name](void*) { events.push_back(name); }));
        }
    }

    void TearDown() override {
        // The watches go first because their callbacks write to this fixture. The manager follows
        // while the client is still up, and the base teardown comes last.
        watches_.clear();
        manager_.reset();
        SignedInClient::TearDown();
    }

    // Looks through everything logged since the last clear, so an event that has already arrived
    // ends the wait at once. A test that waits for a second occurrence must clear the log first.
    [[nodiscard]] bool pumpUntilEvent(const std::string& name) {
        return pumpUntil([this, name] {
            for (const std::string& seen : events) {
                if (seen == name) {
                    return true;
                }
            }
            return false;
        });
    }

    static std::vector<std::string> storedTitles() {
        std::vector<std::string> titles;
        for (Q::Notification* notice :
             UserNotificationManager::Instance()->LoadAllNotifications()) {
            // The title is copied before the release, because each loaded notice carries a
            // reference that the caller has to give back.
            titles.push_back(notice->title);
            notice->release();
        }
        return titles;
    }

    std::vector<std::string> events;
    // The manager under test, made where the test says.
    std::optional<fwk::Singleton<UserNotificationManager>::Installed> manager_;

private:
    std::vector<api::ScopedSubscription> watches_;
};

TEST_F(NotificationsE2E, NoticesArriveOnSignInAndWhenAnnouncedAndAClearEmptiesTheStore) {
    ok(server.command(R"(NOTIFY alice {"title":"welcome","created":100,"announce":false})"));
    // The manager is installed before sign-in so that it is there to fetch the notice already
    // waiting on the server.
    manager_.emplace(std::make_unique<UserNotificationManager>());
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(pumpUntilEvent("notifications/received"));
    EXPECT_EQ(storedTitles(), std::vector<std::string>{"welcome"});
    EXPECT_EQ(UserNotificationManager::Instance()->Count(), 1);

    // Without this, the "notifications/received" of the first poll would satisfy the later wait.
    events.clear();
    ok(server.command(
        R"(NOTIFY alice {"scope":"private","type":9,"title":"clear caches","created":200})"));
    // The announcement waits a second of the client's (fake) time before it polls.
    ASSERT_TRUE(pumpUntilEvent("notifications/new"));
    passSeconds(1);
    ASSERT_TRUE(pumpUntilEvent("notifications/received"));
    // The notice of type 9 raises its own event ahead of the general one.
    EXPECT_EQ(events,
              (std::vector<std::string>{"notifications/new", "notification/received/clearcache",
                                        "notifications/received"}));
    // Newest first: created 200 comes before created 100.
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"clear caches", "welcome"}));
    EXPECT_EQ(UserNotificationManager::Instance()->Count(), 2);

    UserNotificationManager::Instance()->ClearAll();
    EXPECT_TRUE(storedTitles().empty());
    // The local store empties at once but the server hears of it later, so the server is asked
    // again on each turn of the pump.
    ASSERT_TRUE(pumpUntil([this] {
        return server.command("NOTIFYSEEN").find("clear:2001:200") != std::string::npos;
    }));
    // Each poll starts from the newest notice already held: 0 with an empty store, then 100 after
    // "welcome". The clear carries 200, the creation time of the newest notice.
    EXPECT_EQ(ok(server.command("NOTIFYSEEN")), "poll:2001:0 poll:2001:100 clear:2001:200");
}

// What the completed requests reported; the requests themselves go with the queue's handle.
struct Completions {
    struct Done {
        bool succeeded = false;
        std::vector<Q::Contact*> contacts;
    };
    static void Record(void* context, void* result) {
        const auto* request = static_cast<ProvIF::Request*>(result);
        Done done{request->succeeded, {}};
        // One callback serves both kinds of request. Only a contact search has results to copy;
        // for the group request the list stays empty.
        if (const auto* search = dynamic_cast<const ProvIF::ContactSearchRequest*>(request)) {
            done.contacts = search->results;
        }
        static_cast<Completions*>(context)->done.push_back(done);
    }
    std::vector<Done> done;
};

TEST_F(NotificationsE2E, ProviderQueriesFindContactsAndFillGroups) {
    ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bobby status=busy rep=1234567890123"));
    ok(server.command("GROUP 31 bob Tea lovers"));
    ok(server.command(R"(GROUPINFO 31 {"long_description":"all about tea","adult":1})"));
    ASSERT_TRUE(signIn());

    Completions completions;
    ProvIF::ContactSearchParameters criteria;
    // Lower case on purpose: the account's nickname is "Bobby", so the match has to ignore case.
    criteria.nickname = "bobby";
    ProvIF::SendContactSearch(&Completions::Record, &completions, criteria);

    auto* group = new Q::Group();
    // Only the id is set; the name and the attributes checked below have to come from the reply.
    group->id = 31;
    auto* info = new ProvIF::GroupInfoRequest(group);
    info->function = &Completions::Record;
    info->context = &completions;
    // The test's own handle stays in scope to the end, so the request does not depend on the
    // queue's handle alone.
    const MediaRequestQueue::Handle kept(info);
    VexilonClient::Instance()->WebRequests().Enqueue(kept);
    ASSERT_TRUE(pumpUntil([&completions] { return completions.done.size() == 2; }));

    // Results are read by position, so the test relies on the search completing before the group
    // request, the order in which they were sent.
    const Completions::Done& search = completions.done[0];
    EXPECT_TRUE(search.succeeded);
    ASSERT_EQ(search.contacts.size(), 1U);
    EXPECT_EQ(search.contacts[0]->id, 2002);
    EXPECT_EQ(search.contacts[0]->statusMessage, "busy");
    // The value is above 4294967295, so it would not survive a 32-bit field.
    EXPECT_EQ(search.contacts[0]->reputation, 1234567890123ULL);
    // The search must return the very object the client holds for this id, not a second contact
    // with equal fields.
    EXPECT_EQ(search.contacts[0], VexilonClient::Instance()->GetContact(2002, false));

    EXPECT_TRUE(completions.done[1].succeeded);
    EXPECT_EQ(group->name, "Tea lovers");
    EXPECT_EQ(group->attribute1, "all about tea");
    EXPECT_TRUE(group->attribute13Bit0);
    // Gives back the reference the test has held since creating the group.
    group->release();
}

} // namespace
