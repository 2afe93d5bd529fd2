/*
 * Drives the URL protocol through two fakes: a client that records every load and failure, and a
 * fetcher that holds each completion under a ticket until the test answers it. Starting a load
 * either reports straight to the client or calls fetch with an action and an id, and the reply
 * then reaches the client through the stored completion. In each test the client and fetcher are
 * declared before the load, because a load destroyed while it still waits calls back into the
 * fetcher to clear its ticket.
 */
#include "platform/web/VidizErirURLProtocol.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Action = web::VidizErirFetcher::Action;
using Reply = web::VidizErirFetcher::Reply;

// Records what a load reports.
struct Client final : web::URLLoadingClient {
    void didLoad(const QByteArray& type, const QByteArray& body, bool canCache) override {
        loads.push_back({type, body, canCache});
    }
    void didFail(int errorCode, const QVariantMap& info) override {
        failures.push_back(errorCode);
        userInfo = info;
    }
    // True until the first report of either kind, so it also shows that a started load is still
    // waiting.
    [[nodiscard]] bool silent() const { return loads.empty() && failures.empty(); }

    struct Load {
        QByteArray type;
        QByteArray body;
        bool cacheable = false;
    };
    std::vector<Load> loads;
    std::vector<int> failures;
    // Holds the info of the latest failure only, and stays empty when nothing has failed.
    QVariantMap userInfo;
};

// Keeps each request until the test answers it; or answers at once, as an offline client
// does.
struct Fetcher final : web::VidizErirFetcher {
    // When answerAtOnce is set, the completion runs inside this call, before the caller has a
    // ticket, and the 0 returned means that nothing is pending.
    std::uint64_t fetch(Action action, std::int64_t id, Completion done) override {
        requests.emplace_back(action, id);
        if (answerAtOnce) {
            done(*answerAtOnce);
            return 0;
        }
        // The increment comes first, so tickets count from 1 and never collide with the 0 of an
        // immediate answer.
        completions[++last] = std::move(done);
        return last;
    }
    void clearCompletion(std::uint64_t ticket) override {
        // Recorded even if the ticket is unknown, so a needless clear shows up in the tests'
        // counts.
        cleared.push_back(ticket);
        completions.erase(ticket);
    }
    bool achievementsDisabled() override { return disabled; }

    // Answers the request of that ticket when its completion is still there.
    void reply(std::uint64_t ticket, const Reply& answer) {
        const auto found = completions.find(ticket);
        if (found != completions.end()) {
            // Copied out and erased before the call, so a completion that clears its ticket or
            // fetches again can't destroy the function that is running.
            const Completion done = found->second;
            completions.erase(found);
            done(answer);
        }
    }

    std::vector<std::pair<Action, std::int64_t>> requests;
    std::map<std::uint64_t, Completion> completions;
    std::vector<std::uint64_t> cleared;
    std::uint64_t last = 0;
    std::optional<Reply> answerAtOnce;
    bool disabled = false;
};

// The request error comes last and defaults to 0: Answer(7) is a reply with code 7, while
// Answer(0, {}, 100) is a request that failed with error 100.
Reply Answer(int responseCode, QByteArray body = {}, int requestError = 0) {
    Reply reply;
    reply.requestError = requestError;
    reply.responseCode = responseCode;
    reply.body = std::move(body);
    return reply;
}

TEST(VidizErirScheme, ServesItsSchemeInAnyCase) {
    EXPECT_TRUE(web::VXVidizErirURLProtocol::canInitWithRequest(
        QUrl("quorvane-vidizerir://get_group_stats?group_id=1")));
    EXPECT_TRUE(web::VXVidizErirURLProtocol::canInitWithRequest(
        QUrl("QUORVANE-VIDIZERIR://get_group_stats?group_id=1")));
    // Host and query match the accepted URLs, so the scheme alone decides.
    EXPECT_FALSE(web::VXVidizErirURLProtocol::canInitWithRequest(
        QUrl("https://get_group_stats?group_id=1")));
}

TEST(VidizErirScheme, EachHostAsksForItsActionAndTheBodyComesWhole) {
    Fetcher fetcher;
    // Longer than a chunk of the connection, so that a length taken from a chunk's header
    // would have cut it.
    const QByteArray stats =
        "{\"details\":{},\"top25\":[],\"next30\":[],\"trends\":[" + QByteArray(1500, ' ') + "]}";
    // One URL, the action and id it must ask for, the reply given, and the body the client must
    // then receive.
    struct Case {
        const char* url;
        Action action;
        std::int64_t id;
        Reply reply;
        QByteArray body;
    };
    // The ids show the parsing rules: -2000 keeps its sign, 12abc stops at the first non-digit and
    // gives 12, and twenty nines saturate at the largest 64-bit value. The third URL also has an
    // upper-case host and a semicolon between its parameters. Its reply has code 0 and no body,
    // which still counts as a load, with an empty body.
    const Case cases[] = {
        {"quorvane-vidizerir://get_group_stats?group_id=7001", Action::GroupStats, 7001,
         Answer(0, stats), stats},
        {"quorvane-vidizerir://get_sub_achievements?user_id=-2000", Action::SubscriberAchievements,
         -2000, Answer(0, "[{\"achievement_id\":1}]"), "[{\"achievement_id\":1}]"},
        {"quorvane-vidizerir://GET_GROUP_STATS?x=1;group_id=12abc", Action::GroupStats, 12,
         Answer(0), ""},
        {"quorvane-vidizerir://get_group_stats?group_id=99999999999999999999", Action::GroupStats,
         9223372036854775807, Answer(0, "{}"), "{}"},
        // 7: nothing new; the page gets the code's text.
        {"quorvane-vidizerir://get_group_stats?group_id=5", Action::GroupStats, 5,
         Answer(7, "ignored"), "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Client client;
        web::VXVidizErirURLProtocol load(QUrl(c.url), client, fetcher);
        load.startLoading();
        // Fatal on purpose: a load refused at once makes no request, and back() on an empty vector
        // below would be undefined.
        ASSERT_TRUE(client.silent());
        ASSERT_EQ(fetcher.requests.back(), std::make_pair(c.action, c.id));
        // The fetcher is shared by all cases, so its latest ticket belongs to the load just
        // started.
        fetcher.reply(fetcher.last, c.reply);
        ASSERT_EQ(client.loads.size(), 1U);
        EXPECT_TRUE(client.failures.empty());
        EXPECT_EQ(client.loads[0].type, QByteArray("application/json"));
        EXPECT_EQ(client.loads[0].body, c.body);
        EXPECT_TRUE(client.loads[0].cacheable);
    }
}

TEST(VidizErirScheme, FailuresAreFourHundredBeforeAndFiveHundredAfterTheRequest) {
    Fetcher fetcher;
    // Refused before any request: hosts that aren't served, a missing host, and a missing or wrong
    // id parameter. Group statistics need group_id and subscriber achievements need user_id; the
    // other one's parameter doesn't count.
    for (const char* url :
         {"quorvane-vidizerir://get_achievements?user_id=1",
          "quorvane-vidizerir://other?group_id=1", "quorvane-vidizerir://get_group_stats?user_id=1",
          "quorvane-vidizerir://get_group_stats",
          "quorvane-vidizerir:", "quorvane-vidizerir://get_sub_achievements?group_id=1"}) {
        SCOPED_TRACE(url);
        Client client;
        web::VXVidizErirURLProtocol load{QUrl(url), client, fetcher};
        load.startLoading();
        EXPECT_EQ(client.failures, std::vector<int>{400});
        EXPECT_TRUE(client.userInfo.isEmpty());
        EXPECT_TRUE(client.loads.empty());
    }
    EXPECT_TRUE(fetcher.requests.empty());

    struct Case {
        Reply reply;
        int code;
    };
    // A non-zero request error supplies the code; otherwise the response code does. So Answer(0,
    // {}, 13) reports 13 and Answer(3, "{}") reports 3, its body dropped.
    const Case cases[] = {
        {Answer(0, {}, 100), 100}, // not connected, or the session ended
        {Answer(0, {}, 13), 13},   {Answer(3, "{}"), 3},
        {Answer(-1, "x"), -1},     {Answer(8000), 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Client client;
        web::VXVidizErirURLProtocol load(
            QUrl("quorvane-vidizerir://get_sub_achievements?user_id=3"), client, fetcher);
        load.startLoading();
        fetcher.reply(fetcher.last, c.reply);
        EXPECT_EQ(client.failures, std::vector<int>{500});
        // The whole map is compared, so the info may hold nothing besides the code.
        EXPECT_EQ(client.userInfo, (QVariantMap{{QStringLiteral("code"), c.code}}));
        EXPECT_TRUE(client.loads.empty());
    }
}

TEST(VidizErirScheme, AchievementsSwitchedOffAnswerAnEmptyListWithoutAsking) {
    Fetcher fetcher;
    fetcher.disabled = true;
    Client client;
    // The URL has no user_id, which would fail with 400 if achievements were on; the empty list
    // shows that the switch is looked at before the id.
    web::VXVidizErirURLProtocol load(QUrl("quorvane-vidizerir://get_sub_achievements"), client,
                                     fetcher);
    load.startLoading();
    ASSERT_EQ(client.loads.size(), 1U);
    EXPECT_EQ(client.loads[0].body, QByteArray("[]"));
    EXPECT_EQ(client.loads[0].type, QByteArray("application/json"));
    EXPECT_TRUE(fetcher.requests.empty());

    // Statistics are not achievements.
    Client stats;
    web::VXVidizErirURLProtocol group(QUrl("quorvane-vidizerir://get_group_stats?group_id=1"),
                                      stats, fetcher);
    group.startLoading();
    // The fetcher is still disabled, so the single request is the one for statistics.
    EXPECT_EQ(fetcher.requests.size(), 1U);
}

TEST(VidizErirScheme, AStoppedLoadHearsNothingOfItsLateReply) {
    Fetcher fetcher;
    Client stopped;
    {
        web::VXVidizErirURLProtocol load(QUrl("quorvane-vidizerir://get_group_stats?group_id=1"),
                                         stopped, fetcher);
        load.startLoading();
        load.stopLoading();
        // Stopping clears the ticket that fetch returned, and this fetcher's first ticket is 1.
        EXPECT_EQ(fetcher.cleared, std::vector<std::uint64_t>{1});
        // The completion is already erased, so this late answer finds nothing to call.
        fetcher.reply(1, Answer(0, "{}"));
    }
    EXPECT_TRUE(stopped.silent());

    // A load that goes away unstopped lets go of its completion too.
    Client gone;
    {
        web::VXVidizErirURLProtocol load(QUrl("quorvane-vidizerir://get_group_stats?group_id=2"),
                                         gone, fetcher);
        load.startLoading();
    }
    // Ticket 1 appears once although its load was both stopped and destroyed: a stopped load has
    // no ticket left to clear.
    EXPECT_EQ(fetcher.cleared, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(fetcher.completions.empty());

    // Answered before fetch returned (offline): nothing is left to clear.
    fetcher.answerAtOnce = Answer(0, {}, 100);
    Client offline;
    web::VXVidizErirURLProtocol load(QUrl("quorvane-vidizerir://get_group_stats?group_id=3"),
                                     offline, fetcher);
    load.startLoading();
    EXPECT_EQ(offline.failures, std::vector<int>{500});
    load.stopLoading();
    // Still the two earlier clears, since the load was finished before it was stopped.
    EXPECT_EQ(fetcher.cleared.size(), 2U);
}

TEST(VidizErirScheme, WithoutABoundFetcherLoadsFailAsOffline) {
    // The binding is process-wide, so the test sets it to null itself. The accessor still returns
    // a usable fetcher then, one whose requests fail with code 100.
    web::setVidizErirFetcher(nullptr);
    Client client;
    web::VXVidizErirURLProtocol load(QUrl("quorvane-vidizerir://get_group_stats?group_id=3"),
                                     client, web::vidizErirFetcher());
    load.startLoading();
    EXPECT_EQ(client.failures, std::vector<int>{500});
    EXPECT_EQ(client.userInfo.value(QStringLiteral("code")).toInt(), 100);

    Fetcher bound;
    web::setVidizErirFetcher(&bound);
    EXPECT_EQ(&web::vidizErirFetcher(), &bound);
    // Unbound before the local fetcher goes out of scope, or the accessor would return a dangling
    // reference to later users.
    web::setVidizErirFetcher(nullptr);
}

} // namespace
