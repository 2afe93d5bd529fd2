/*
 * Runs the web-service commands by name against an offline client and checks what their
 * completions hear. Each command takes an argument record; CallWith puts a completion into it, and
 * Call returns 1 when the command accepts the record and 0 when it refuses. The completions append
 * to one shared list, which is compared as a whole after the main queue has been pumped, so both
 * their order and their number count.
 */
#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/WebServiceRecords.h"
#include "core/client/tests/CommandsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The web-service commands on an unconnected client: every queued request fails at once with
// 100, and its completion hears that exactly once.
class WebServiceCommandsTest : public commandstest::CommandsFixture {
protected:
    WebServiceCommandsTest() {
        group_ = new Q::Group();
        group_->id = 77;
        // Four distinct values let the info line show which number landed where: 4 is the product,
        // 10 the days, 100 the credits and 1000 the expiry.
        group_->subscription = {4, 10, 100, 1000};
        contact_ = new Q::Contact();
        contact_->id = 2002;
    }
    ~WebServiceCommandsTest() override {
        // The objects are reference counted, so they are released and not deleted.
        group_->release();
        contact_->release();
    }

    // Calls the command with the record whose completion appends to heard.
    template <typename Args, typename Result>
    std::size_t CallWith(const char* name, Args args, std::function<void(const Result&)> hear) {
        // args came in by value, so the caller's record gets no completion, and this copy dies
        // when the call returns.
        args.completion = std::move(hear);
        return Call(name, &args);
    }

    Q::Group* group_ = nullptr;
    Q::Contact* contact_ = nullptr;
};

TEST_F(WebServiceCommandsTest, OfflineEveryCommandCompletesOnceWithTheFailure) {
    std::vector<std::string> heard;

    api::CreateGroupWebArgs create;
    create.name = "Tea";
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((CallWith<api::CreateGroupWebArgs, api::GroupWebResult>(
                  api::kCreateGroupWebCommand, create,
                  [&](const api::GroupWebResult& r) {
                      // to_string turns the bool into 0 or 1, so the line reads "create 0 100".
                      heard.push_back("create " + std::to_string(r.succeeded) + " " +
                                      std::to_string(r.errorCode));
                  })),
              1U);
    api::UpdateGroupWebArgs update;
    update.groupId = 77;
    EXPECT_EQ((CallWith<api::UpdateGroupWebArgs, api::GroupWebResult>(
                  api::kUpdateGroupWebCommand, update,
                  [&](const api::GroupWebResult& r) {
                      heard.push_back("update " + std::to_string(r.errorCode));
                  })),
              1U);
    api::GroupSubscriptionInfoArgs info;
    // This command takes the group object where update and subscribe take an id. On failure its
    // result still shows the values held in the group's subscription.
    info.group = group_;
    EXPECT_EQ((CallWith<api::GroupSubscriptionInfoArgs, api::GroupSubscriptionInfoResult>(
                  api::kGroupSubscriptionInfoCommand, info,
                  [&](const api::GroupSubscriptionInfoResult& r) {
                      // What the group held, untouched.
                      heard.push_back("info " + std::to_string(r.succeeded) + " " +
                                      std::to_string(r.productId) + " " + std::to_string(r.days) +
                                      " " + std::to_string(r.credits) + " " +
                                      std::to_string(r.expireTime));
                  })),
              1U);
    api::GroupSubscriptionSubscribeArgs subscribe;
    subscribe.groupId = 77;
    EXPECT_EQ((CallWith<api::GroupSubscriptionSubscribeArgs, api::GroupSubscriptionSubscribeResult>(
                  api::kGroupSubscriptionSubscribeCommand, subscribe,
                  [&](const api::GroupSubscriptionSubscribeResult& r) {
                      // The error code stays 0: subscribing does not pass on the 100, as creating
                      // and updating a group do.
                      heard.push_back("subscribe " + std::to_string(r.succeeded) + " " +
                                      std::to_string(r.errorCode));
                  })),
              1U);
    api::ProductInfoArgs price;
    price.productId = 5;
    EXPECT_EQ((CallWith<api::ProductInfoArgs, api::ProductInfoResult>(
                  api::kProductInfoCommand, price,
                  [&](const api::ProductInfoResult& r) {
                      // A failed price request delivers an empty map, hence "price 0".
                      heard.push_back("price " + std::to_string(r.creditsByProduct.size()));
                  })),
              1U);
    api::ProductPurchaseArgs purchase;
    purchase.productId = 12;
    purchase.targetId = 345;
    EXPECT_EQ((CallWith<api::ProductPurchaseArgs, api::ProductPurchaseResult>(
                  api::kProductPurchaseCommand, purchase,
                  [&](const api::ProductPurchaseResult& r) {
                      // Product and target come back even on failure, so a listener can tell which
                      // purchase it was.
                      heard.push_back("purchase " + std::to_string(r.succeeded) + " " +
                                      std::to_string(r.productId) + "|" +
                                      std::to_string(r.targetId));
                  })),
              1U);
    // The test uses only the address, which has to come back unchanged in the result.
    int pending = 0;
    api::MessagePackSendArgs send;
    send.entryId = 101;
    // A group as target has to come back as id 77 with targetIsGroup set.
    send.target = group_;
    send.pendingMessage = &pending;
    send.content = "Hi";
    EXPECT_EQ((CallWith<api::MessagePackSendArgs, api::MessagePackSendResult>(
                  api::kMessagePackSendCommand, send,
                  [&](const api::MessagePackSendResult& r) {
                      heard.push_back("send " + std::to_string(r.succeeded) + " " +
                                      std::to_string(r.entryId) + " " + std::to_string(r.targetId) +
                                      " " + std::to_string(r.targetIsGroup) + " " +
                                      std::to_string(r.pendingMessage == &pending));
                  })),
              1U);
    api::MessagePackCancelArgs cancel;
    cancel.packId = 9;
    EXPECT_EQ((CallWith<api::MessagePackCancelArgs, api::MessagePackCancelResult>(
                  api::kMessagePackCancelCommand, cancel,
                  [&](const api::MessagePackCancelResult& r) {
                      heard.push_back("cancel " + std::to_string(r.succeeded) + " " +
                                      std::to_string(r.errorCode));
                  })),
              1U);

    // Lets the work posted to the main queue run before the list is compared. The lambdas refer to
    // heard and pending, so this must happen while both are in scope.
    main_.pump();
    // Comparing the whole list catches a completion that is heard twice, late or not at all.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "create 0 100",
                         "update 100",
                         "info 0 4 10 100 1000",
                         "subscribe 0 0",
                         "price 0",
                         "purchase 0 12|345",
                         "send 0 101 77 1 1",
                         "cancel 0 0",
                     }));
    // Nothing was written while offline.
    EXPECT_EQ(TakeOutput(), "");
    // The subscription request let go of its group.
    EXPECT_EQ(group_->refCount(), 1);
}

TEST_F(WebServiceCommandsTest, RecordsWithoutTheirSubjectAreRefused) {
    int calls = 0;
    // The group stays unset, as does the target of send below: both commands return 0 and neither
    // completion runs.
    api::GroupSubscriptionInfoArgs info;
    info.completion = [&calls](const api::GroupSubscriptionInfoResult&) { ++calls; };
    api::MessagePackSendArgs send;
    send.completion = [&calls](const api::MessagePackSendResult&) { ++calls; };
    EXPECT_EQ(Call(api::kGroupSubscriptionInfoCommand, &info), 0U);
    EXPECT_EQ(Call(api::kMessagePackSendCommand, &send), 0U);
    // A null record has to be refused by each of the eight commands, so none may read the record
    // before checking the pointer.
    for (const char* name :
         {api::kCreateGroupWebCommand, api::kUpdateGroupWebCommand,
          api::kGroupSubscriptionInfoCommand, api::kGroupSubscriptionSubscribeCommand,
          api::kProductInfoCommand, api::kProductPurchaseCommand, api::kMessagePackSendCommand,
          api::kMessagePackCancelCommand}) {
        EXPECT_EQ(Call(name, nullptr), 0U) << name;
    }
    // A record without a completion is carried out all the same.
    api::ProductInfoArgs quiet;
    EXPECT_EQ(Call(api::kProductInfoCommand, &quiet), 1U);
    EXPECT_EQ(calls, 0);
}

} // namespace
