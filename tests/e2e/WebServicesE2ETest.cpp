/*
 * Checks the web-service commands and the statistics URL scheme from the caller's side down to the
 * query text the server received. Commands report through a completion function and page loads
 * through a `PageLoad`; both kinds of request pass through the client's one web request queue. A
 * test makes the call, pumps until the result is there, and then reads the request back by its
 * index. Since the index counts the web requests of the whole test, an added call shifts the
 * numbers after it.
 */
#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Group.h"
#include "core/api/WebServiceRecords.h"
#include "core/client/VexilonClient.h"
#include "platform/web/VidizErirURLProtocol.h"
#include "support/json/JsonReply.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/quorvane/app/ClientVidizErirFetcher.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// What a statistics load handed to its page.
struct PageLoad final : web::URLLoadingClient {
    // The tests wait for `outcome` to become non-empty, so an empty one means that neither
    // callback has come.
    void didLoad(const QByteArray& type, const QByteArray& body, bool /*cacheable*/) override {
        outcome = "loaded " + type.toStdString();
        data = body.toStdString();
    }
    // Keeps both codes, the load's own and the one in `info`, as in "failed 500 100". A missing
    // entry in `info` reads as 0.
    void didFail(int code, const QVariantMap& info) override {
        outcome = "failed " + std::to_string(code) + " " +
                  std::to_string(info.value(QStringLiteral("code")).toInt());
    }
    std::string outcome;
    std::string data;
};

// The web-service commands and the statistics scheme against the test chat server, signed in
// as alice, a member of bob's group "Hikers".
class WebServicesE2E : public connectiontest::SignedInClient {
protected:
    // The tests reach the services through `api::call`, so the command table is asked for beside
    // the protocol client.
    WebServicesE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("GROUP 77 bob Hikers"));
        ok(server.command("MEMBER 77 alice 0"));
    }

    // The protocol reports to `page` by reference, so the page must outlive it, and the caller
    // keeps the returned object while it waits. A load that fails at once has already filled
    // `page` when this returns.
    std::unique_ptr<web::VXVidizErirURLProtocol> load(const char* url, PageLoad& page) {
        auto protocol = std::make_unique<web::VXVidizErirURLProtocol>(
            QUrl(url), page, app::ClientVidizErirFetcher::shared());
        protocol->startLoading();
        return protocol;
    }

    // The query text (or body) of the server's web request of that index.
    std::string params(int index) {
        // The server's reply arrives escaped, and undoing that gives back the text with its line
        // breaks, such as the one that ends a statistics body.
        return ChatServerProcess::unescape(
            ok(server.command("WEBPARAMS " + std::to_string(index))));
    }
};

TEST_F(WebServicesE2E, GroupSubscriptionPriceAndStatisticsTravelThroughTheCommands) {
    ASSERT_TRUE(signIn());

    // Empty until the completion has run, which makes it both the result and the condition to wait
    // for. The completion captures it by reference, so it has to stay in scope until then.
    std::optional<api::GroupWebResult> created;
    api::CreateGroupWebArgs create;
    create.name = "Tea & Cake";
    create.shortDescription = "Brew it";
    create.userId = 2001;
    create.categoryId = 9;
    create.mature = true;
    create.agreeTerms = true;
    create.completion = [&created](const api::GroupWebResult& result) { created = result; };
    ASSERT_EQ(api::call<api::commands::CreateGroupWeb>(create), 1U);
    ASSERT_TRUE(pumpUntil([&] { return created.has_value(); }));
    // The space and the "&" of the name must arrive as %20 and %26, or the name would end at "Tea
    // " and the rest would be read as another parameter. `hidden` is sent as 0 although it was not
    // set above.
    EXPECT_EQ(params(0), "format=json&action=quorvane.group.create&name=Tea%20%26%20Cake"
                         "&user_id=2001&hidden=0&adult=1&agree_terms=1"
                         "&short_description=Brew%20it&category_id=9");
    EXPECT_TRUE(created->succeeded);
    EXPECT_EQ(created->errorCode, 0);
    ASSERT_GT(created->groupId, 7100);
    // The server announced the new group before it answered: the user owns it.
    Q::Group* const mine = api::VX_GetGroup(created->groupId, false);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->name, "Tea & Cake");
    EXPECT_EQ(mine->ownerId, 2001);
    // Gives back the group that `VX_GetGroup` handed out; its fields are read before this.
    api::VX_ReleaseGroup(mine);

    // The same name again is the service's error.
    std::optional<api::GroupWebResult> again;
    // The arguments are reused unchanged, so the name is a duplicate. Only the completion is
    // replaced, which keeps the second result out of `created`.
    create.completion = [&again](const api::GroupWebResult& result) { again = result; };
    ASSERT_EQ(api::call<api::commands::CreateGroupWeb>(create), 1U);
    ASSERT_TRUE(pumpUntil([&] { return again.has_value(); }));
    EXPECT_FALSE(again->succeeded);
    EXPECT_EQ(again->errorCode, 9000);
    EXPECT_EQ(again->errorMessage, "A group of that name already exists");

    ok(server.command("WEBSUB alice 77 2"));
    Q::Group* const hikers = api::VX_GetGroup(77, false);
    ASSERT_NE(hikers, nullptr);
    std::optional<api::GroupSubscriptionInfoResult> subscription;
    api::GroupSubscriptionInfoArgs info;
    info.group = hikers;
    info.completion = [&subscription](const api::GroupSubscriptionInfoResult& result) {
        subscription = result;
    };
    ASSERT_EQ(api::call<api::commands::GroupSubscriptionInfo>(info), 1U);
    ASSERT_TRUE(pumpUntil([&] { return subscription.has_value(); }));
    // Index 2, because the two group creations were requests 0 and 1.
    EXPECT_EQ(params(2),
              "format=json&action=quorvane.client.user.group.loadsubscription&group_id=77");
    EXPECT_TRUE(subscription->succeeded);
    EXPECT_EQ(subscription->productId, 2);
    EXPECT_EQ(subscription->days, 90);
    EXPECT_EQ(subscription->credits, 1200);
    EXPECT_GT(subscription->expireTime, 1000000000);
    // The answer is also written into the group's own record, so the group is released only after
    // this check.
    EXPECT_EQ(hikers->subscription.days, 90);
    api::VX_ReleaseGroup(hikers);

    std::optional<api::ProductInfoResult> price;
    api::ProductInfoArgs product;
    product.productId = 1;
    product.completion = [&price](const api::ProductInfoResult& result) { price = result; };
    ASSERT_EQ(api::call<api::commands::ProductInfo>(product), 1U);
    ASSERT_TRUE(pumpUntil([&] { return price.has_value(); }));
    // Only the beginning is compared, which leaves the value after "d=" open.
    EXPECT_EQ(params(3).rfind("format=datamap&product_id=1&d=", 0), 0U) << params(3);
    EXPECT_EQ(price->creditsByProduct, (std::map<std::int32_t, std::int32_t>{{1, 500}}));
    EXPECT_EQ(price->daysByProduct, (std::map<std::int32_t, std::int32_t>{{1, 30}}));

    // Statistics long enough that the server sends them compressed and in chunks, whose
    // first chunk's length header names only a part: the page gets them whole.
    std::string blob;
    // Since 10007 is prime, the 400 numbers are all different: the text starts
    // "0-7919-5831-3743-". It therefore stays long even when compressed, where one repeated
    // character would shrink to almost nothing.
    for (int i = 0; i < 400; ++i) {
        blob += std::to_string(i * 7919 % 10007) + "-";
    }
    const std::string stats = R"({"details":{"blob":")" + blob +
                              R"("},"top25":[{"user_id":2002,"lineCount":3}],"next30":[],)"
                              R"("trends":[{"day":"2024-05-01","lineCount":3}]})";
    ok(server.command("WEBSTATS 77 " + stats));
    PageLoad page;
    const auto loading = load("quorvane-vidizerir://get_group_stats?group_id=77", page);
    ASSERT_TRUE(pumpUntil([&] { return !page.outcome.empty(); }));
    EXPECT_EQ(page.outcome, "loaded application/json");
    // Comparing the whole text shows a lost chunk or a cut at the first chunk's length, which the
    // outcome alone would not.
    EXPECT_EQ(page.data, stats);
    EXPECT_EQ(params(4), "{\"id\":\"77\"}\n");

    // The built statistics of the group, as the pages read them.
    ok(server.command("WEBSTATS 77 -"));
    // A fresh `PageLoad`, because the outcome of the first load would end the wait at once.
    PageLoad built;
    const auto second = load("quorvane-vidizerir://get_group_stats?group_id=77", built);
    ASSERT_TRUE(pumpUntil([&] { return !built.outcome.empty(); }));
    ASSERT_EQ(built.outcome, "loaded application/json");
    Json::Value value;
    std::string error;
    ASSERT_TRUE(json::Parse(built.data, value, error)) << error;
    EXPECT_EQ(json::GetString(*json::GetObject(value, "details"), "name"), "Hikers");
    EXPECT_EQ(json::GetArray(value, "trends")->size(), 30U);
}

// Queues three statistics loads and then a purchase behind a held request. The purchase must be
// sent before the loads although it was queued last.
TEST_F(WebServicesE2E, StatisticsWaitAtTheBackWhileCommandsGoFirst) {
    ASSERT_TRUE(signIn());
    // The first request is held, so that the others wait in the queue.
    ok(server.command("WEBREPLY query api hold"));
    std::vector<std::string> order;
    api::GroupSubscriptionSubscribeArgs subscribe;
    subscribe.groupId = 77;
    subscribe.completion = [&order](const api::GroupSubscriptionSubscribeResult& result) {
        order.push_back("subscribe " + std::to_string(result.succeeded));
    };
    ASSERT_EQ(api::call<api::commands::GroupSubscriptionSubscribe>(subscribe), 1U);
    ok(server.command("WEBWAIT 5000 1"));

    // Declared before the protocols that refer to them, so that they are destroyed after them.
    PageLoad first;
    PageLoad second;
    PageLoad stopped;
    const auto a = load("quorvane-vidizerir://get_group_stats?group_id=77", first);
    const auto b = load("quorvane-vidizerir://get_sub_achievements?user_id=2001", second);
    const auto c = load("quorvane-vidizerir://get_group_stats?group_id=404", stopped);
    // Stopping cuts off the page but does not take the request out of the queue: the server still
    // sees group 404 as its last request.
    c->stopLoading();
    api::ProductPurchaseArgs purchase;
    purchase.productId = 1;
    purchase.targetId = 77;
    purchase.completion = [&order](const api::ProductPurchaseResult& result) {
        order.push_back("purchase " + std::to_string(result.succeeded));
    };
    ASSERT_EQ(api::call<api::commands::ProductPurchase>(purchase), 1U);

    EXPECT_EQ(ok(server.command("WEBRELEASE")), "1");
    // The stopped load's request still goes; its reply reaches nobody.
    MediaRequestQueue& queue = VexilonClient::Instance()->WebRequests();
    // Waits for the queue and not for the pages, since the stopped page gets no outcome that could
    // end the wait.
    ASSERT_TRUE(pumpUntil([&] { return queue.InFlight().empty() && queue.WaitingCount() == 0; }));
    EXPECT_EQ(ok(server.command("WEBSEEN")).find("query:api:1:"), 0U);
    // The purchase is request 1, directly after the held one. Its basket is the product and the
    // target joined by "|", here 1 and 77. The loads follow in the order in which they were
    // started.
    EXPECT_EQ(params(1), "format=datamap&basket=1|77");
    EXPECT_EQ(params(2), "{\"id\":\"77\"}\n");
    EXPECT_EQ(params(3), "{\"id\":\"2001\"}\n");
    EXPECT_EQ(params(4), "{\"id\":\"404\"}\n");
    EXPECT_EQ(order, (std::vector<std::string>{"subscribe 1", "purchase 1"}));
    EXPECT_EQ(first.outcome, "loaded application/json");
    EXPECT_EQ(second.outcome, "loaded application/json");
    EXPECT_EQ(stopped.outcome, "");
    // Bought for the group: the subscription is there to read back.
    EXPECT_NE(ok(server.command("WEBSTATE")).find("subs=2001:77:1"), std::string::npos);
}

// The client is started but not signed in, and nothing is pumped: both failures must be reported
// before the calls return.
TEST_F(WebServicesE2E, OfflineTheCommandsAndTheSchemeReportOneHundred) {
    startClient();
    std::optional<api::MessagePackCancelResult> cancelled;
    api::MessagePackCancelArgs cancel;
    cancel.packId = 2;
    cancel.completion = [&cancelled](const api::MessagePackCancelResult& result) {
        cancelled = result;
    };
    // The 1 says only that the command took the call; that the cancellation failed is told by the
    // completion.
    ASSERT_EQ(api::call<api::commands::MessagePackCancel>(cancel), 1U);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->succeeded);

    PageLoad page;
    const auto loading = load("quorvane-vidizerir://get_group_stats?group_id=77", page);
    // The 500 is the load's own code, and the 100 from `info` is the code a request gets when
    // there is no session.
    EXPECT_EQ(page.outcome, "failed 500 100");
}

} // namespace
