/*
 * Runs the client's web request queue, and the registration built on it, against the test chat
 * server. A test scripts the server's replies first, then queues requests or calls the register
 * command, and pumps until callbacks have filled `outcomes` or `reports`. It then compares those
 * with the server's own account of what arrived, so both ends of the link are checked. Requests
 * share one queue, so replies scripted as held let a test look at the waiting ones. Registration
 * starts only while the client is offline, which is why tests with two rounds wait for state 0 in
 * between.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/Registration.h"
#include "core/client/VexilonClient.h"
#include "core/connection/RandomSource.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// What a tunnelled request heard: "<name>:url:<reply body>" or "<name>:failed:<code>".
using Outcomes = std::vector<std::string>;

// A web request whose reply is an HTTP response ("URL") or a JSON answer ("COMMAND RESP"),
// completing through the common completion step.
class EchoRequest final : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    // `Record` becomes the completion function here, but its context is still unset; `Make`
    // supplies that, so requests are to be built through it.
    EchoRequest(std::string name, const char* command, std::string body) : name_(std::move(name)) {
        packet.command = command;
        packet.body = std::move(body);
        function = &Record;
    }

    // A "URL" reply carries a whole HTTP response, of which only the body is kept. Other replies
    // are noted with their command and code, as in "stats:COMMAND RESP:0:{"ok":true}". The outcome
    // must be set before the completion step, because `Record` reads it from there.
    void OnURL(fwk::VexilonPacket& reply) override {
        if (reply.command == "URL") {
            fwk::HttpResponse response;
            (void)response.Parse(reply.body, false);
            outcome = name_ + ":url:" + response.body;
        } else {
            outcome =
                name_ + ":" + reply.command + ":" + reply.GetHeader("code") + ":" + reply.body;
        }
        CompleteMediaRequest(*this, this);
    }
    // Ends in the same completion step as a reply, so one list holds successes and failures in the
    // order they finished.
    void OnFailed(int code) override {
        outcome = name_ + ":failed:" + std::to_string(code);
        CompleteMediaRequest(*this, this);
    }

    std::string outcome;

private:
    // The result pointer is the request itself, passed as `this` by both handlers; passing another
    // type there would break this cast. The outcome is copied, so the list does not depend on the
    // request's lifetime.
    static void Record(void* context, void* result) {
        static_cast<Outcomes*>(context)->push_back(static_cast<EchoRequest*>(result)->outcome);
    }

    std::string name_;
};

// Gives the queue tests one account to sign in with and one list in which finished requests leave
// their outcomes.
class WebRequestsE2E : public connectiontest::SignedInClient {
protected:
    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
    }
    // The handle takes over the new request. The request keeps a plain pointer to the fixture's
    // `outcomes`, so it must complete while the fixture lives.
    MediaRequestQueue::Handle Make(const std::string& name, const char* command, std::string body) {
        auto* request = new EchoRequest(name, command, std::move(body));
        request->context = &outcomes;
        return MediaRequestQueue::Handle(request);
    }

    // Looks the queue up afresh on each call. The client must exist by then, so tests call
    // `signIn` or `startClient` first.
    static MediaRequestQueue& web() { return VexilonClient::Instance()->WebRequests(); }

    Outcomes outcomes;
};

TEST_F(WebRequestsE2E, AChunkedCommandOverFiveHundredTwelveBytesCompletes) {
    ASSERT_TRUE(signIn());
    // The body is 9 + 1200 + 2 = 1211 bytes. Cut at 512 bytes it makes three chunks of 512, 512
    // and 187, which is the count expected below.
    std::string json = "{\"data\":\"" + std::string(1200, 'q') + "\"}";
    ok(server.command("WEBREPLY command stats command 0 {\"ok\":true}"));
    auto handle = Make("stats", "COMMAND", json);
    handle->chunkable = true;
    // The server tells commands apart by this action; it matches the "stats" of the scripted
    // reply.
    handle->packet.SetHeader("Action", "stats");
    web().EnqueueBack(handle);
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, (Outcomes{"stats:COMMAND RESP:0:{\"ok\":true}"}));
    // Three chunks of the queue's own cutting, joined by the server into the whole body.
    EXPECT_EQ(ok(server.command("WEBSEEN")), "command:stats:3:" + std::to_string(json.size()));
    // A completed request must also leave the in-flight list, or it would still count as running
    // after its callback.
    EXPECT_TRUE(web().InFlight().empty());
}

TEST_F(WebRequestsE2E, RequestsCompleteOneAtATimeInTheQueuesOrder) {
    ASSERT_TRUE(signIn());
    // The first request is held by the server, so that the others wait in the queue; the
    // others go to endpoints of this test's own, which echo them.
    ok(server.command("WEBREPLY url /a hold"));
    for (const char* path : {"/b", "/c", "/d"}) {
        ok(server.command(std::string("WEBENDPOINT url ") + path));
    }
    // A leaves at once and is held. `Enqueue` puts a request in front of the waiting ones and
    // `EnqueueBack` puts it behind them: B gives [B], C gives [C, B], D gives [C, B, D]. That is
    // why three are waiting and C finishes before B.
    web().Enqueue(Make("A", "URL", "https://h/a"));
    web().Enqueue(Make("B", "URL", "https://h/b"));
    web().Enqueue(Make("C", "URL", "https://h/c"));
    web().EnqueueBack(Make("D", "URL", "https://h/d"));
    EXPECT_EQ(web().WaitingCount(), 3U);
    // The server's reply, not a client event, says the first request arrived.
    ok(server.command("WEBWAIT 5000 1"));
    ASSERT_EQ(ok(server.command("WEBSEEN")), "url:/a:1:11");
    EXPECT_EQ(ok(server.command("WEBRELEASE")), "1");
    ASSERT_TRUE(pumpUntil([&] { return outcomes.size() == 4; }));
    EXPECT_EQ(outcomes, (Outcomes{"A:url:https://h/a", "C:url:https://h/c", "B:url:https://h/b",
                                  "D:url:https://h/d"}));
    EXPECT_EQ(ok(server.command("WEBSEEN")), "url:/a:1:11 url:/c:1:11 url:/b:1:11 url:/d:1:11");
}

// Covers a plain request and a chunked one, since a failure in either must free the queue for its
// successor. The last request succeeds only if both failures did so.
TEST_F(WebRequestsE2E, AFailureCodeEndsTheRequestAndTheNextGoesOn) {
    ASSERT_TRUE(signIn());
    ok(server.command("WEBREPLY url /bad code 42"));
    ok(server.command("WEBREPLY command big code 17"));
    ok(server.command("WEBENDPOINT url /good"));
    // At 700 bytes the body is over 512, so this failure meets a request that is sent in more than
    // one chunk.
    auto big = Make("big", "COMMAND", std::string(700, 'z'));
    big->chunkable = true;
    big->packet.SetHeader("Action", "big");
    web().EnqueueBack(Make("bad", "URL", "https://h/bad"));
    web().EnqueueBack(big);
    web().EnqueueBack(Make("good", "URL", "https://h/good"));
    ASSERT_TRUE(pumpUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes, (Outcomes{"bad:failed:42", "big:failed:17", "good:url:https://h/good"}));
}

TEST_F(WebRequestsE2E, WaitingRequestsFailWithOneHundredWhenTheSessionEnds) {
    ASSERT_TRUE(signIn());
    ok(server.command("WEBREPLY url /a hold"));
    web().Enqueue(Make("A", "URL", "https://h/a"));
    web().EnqueueBack(Make("B", "URL", "https://h/b"));
    web().EnqueueBack(Make("C", "URL", "https://h/c"));
    // The server's reply, not a client event, says the first request arrived.
    ok(server.command("WEBWAIT 5000 1"));
    ASSERT_EQ(ok(server.command("WEBSEEN")), "url:/a:1:11");

    // The desired status goes to 0 before the sign-out, so that the client stays offline; the last
    // check of this test depends on it.
    VX_SERVICEDATA offline{};
    offline.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    offline.nDesiredOnlineStatus = 0;
    api::VX_UpdateService(VexilonClient::Instance()->MyService(), &offline);
    VexilonClient::Instance()->SignOut();
    ASSERT_TRUE(pumpUntil([&] { return outcomes.size() == 3; }));
    // The waiting requests fail first, in queue order, and the one in flight fails last, though it
    // was queued before them.
    EXPECT_EQ(outcomes, (Outcomes{"B:failed:100", "C:failed:100", "A:failed:100"}));
    EXPECT_TRUE(web().InFlight().empty());
    EXPECT_EQ(web().WaitingCount(), 0U);

    // Offline, a new request fails at once.
    web().Enqueue(Make("late", "URL", "https://h/late"));
    // There is no pumping before this check: the failure has to be reported from within `Enqueue`
    // itself.
    EXPECT_EQ(outcomes.back(), "late:failed:100");
}

// The registration through "ServiceType/<service>/Register".
class RegistrationE2E : public WebRequestsE2E {
protected:
    // A copy of one registration result. `hasData` keeps a null pointer apart from an empty text,
    // which `data` alone would show as the same.
    struct Report {
        std::uint32_t code = 0;
        std::string data;
        bool hasData = false;
    };

    // The order matters: the service handle comes from the client, so the client is started first,
    // and the command is registered on that handle before a test can call it.
    void SetUp() override {
        WebRequestsE2E::SetUp();
        // The client is there before anybody signs in, as in the program.
        startClient();
        ServiceHandle* service = VexilonClient::Instance()->MyService();
        Registration::RegisterCommand(service);
        success_ = api::VX_SubscribeEvent(&OnSuccess, "registration/success", this, false);
    }
    // The subscription points at this fixture, so it is dropped before the base class takes the
    // client down.
    void TearDown() override {
        api::VX_UnsubscribeEvent(success_);
        WebRequestsE2E::TearDown();
    }

    // With a null email the account stays as it is, which is how a second round reuses the name
    // and password of the first. Returns the command's own answer: 1 when the registration was
    // started, 0 when it was turned down.
    std::size_t Register(const char* email, const char* password, bool facebook = false) {
        if (email != nullptr) {
            VX_SERVICEDATA account{};
            account.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
            account.szUserName = email;
            account.szPassword = password;
            api::VX_UpdateService(VexilonClient::Instance()->MyService(), &account);
        }
        Registration::RegisterRequest request;
        request.callback = &OnResult;
        request.context = this;
        request.facebook = facebook;
        return api::call<api::commands::Register>(VexilonClient::Instance()->MyService(), request);
    }

    // The report alone is not enough: the connection state must also have left 38 before a test
    // goes on.
    bool WaitForReports(std::size_t count) {
        return pumpUntil(
            [&] { return reports.size() >= count && VexilonClient::GetConnectionState() != 38; });
    }

    // A null name becomes an empty string, so a cleared account can be compared with "".
    static std::string UserName() {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(VexilonClient::Instance()->MyService(), &record);
        return record.szUserName != nullptr ? record.szUserName : "";
    }

    std::vector<Report> reports;
    int successes = 0;

private:
    static void OnResult(void* context, RegistrationResult* result) {
        Report report;
        report.code = result->code;
        report.hasData = result->data != nullptr;
        // Copied by length and not as a C string, because a captcha image holds zero bytes that
        // would cut it short.
        if (result->data != nullptr) {
            report.data.assign(result->data, result->length);
        }
        static_cast<RegistrationE2E*>(context)->reports.push_back(report);
    }
    static void OnSuccess(void* context, void* /*argument*/) {
        ++static_cast<RegistrationE2E*>(context)->successes;
    }

    vexilon::Subscription* success_ = nullptr;
};

TEST_F(RegistrationE2E, WithoutCaptchaTheAccountIsMadeAndTheClientLogsIn) {
    ASSERT_EQ(Register("new@x.example", "pw-1"), 1U);
    // Nothing was pumped since the first call, so that call itself must already have taken the
    // client out of the offline state.
    EXPECT_EQ(Register(nullptr, nullptr), 0U) << "only while offline";
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 100; }));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].code, Registration::kCreated);
    EXPECT_EQ(reports[0].data, "");
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(ok(server.command("REGISTERED")), "new@x.example:0");
    EXPECT_EQ(api::VX_GetVariableInt("Registration/Captcha/Key"), 0);
    const std::string seen = ok(server.command("WEBSEEN"));
    // Takes the first entry up to the space, then its first 29 characters: 27 for
    // "url:/ajax/createAccount.php" and 2 for ":1". The size that follows is left out of the
    // comparison.
    EXPECT_EQ(seen.substr(0, seen.find(' ')).substr(0, 29), "url:/ajax/createAccount.php:1");
}

TEST_F(RegistrationE2E, TheFacebookRegistrationReportsTheNewfbcHeader) {
    ASSERT_EQ(Register("fb@x.example", "pw-f", true), 1U);
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 100; }));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].code, Registration::kCreated);
    EXPECT_EQ(reports[0].data, "1");
    EXPECT_EQ(ok(server.command("REGISTERED")), "fb@x.example:1");
    // The captcha request always goes to the account-creation endpoint.
    const std::string seen = ok(server.command("WEBSEEN"));
    const std::size_t space = seen.find(' ');
    ASSERT_NE(space, std::string::npos) << seen;
    // The first entry must begin the text and the second must begin right after the space, which
    // fixes the order of the two requests as well as their endpoints.
    EXPECT_EQ(seen.rfind("url:/ajax/createAccount.php:", 0), 0U) << seen;
    EXPECT_EQ(seen.find("url:/c/fbregister.php:", space), space + 1) << seen;
}

TEST_F(RegistrationE2E, ACaptchaIsAskedForAndTheSecondRoundSucceeds) {
    // The first draw gives 7 and later ones 9, which makes the captcha key predictable: the
    // expected 63 is 7 * 9. The source stays replaced until the end of the test.
    vexilon::ScopedRandomSource draws([n = 0]() mutable { return ++n == 1 ? 7 : 9; });
    ok(server.command("CAPTCHA abc"));
    ASSERT_EQ(Register("cap@x.example", "pw-2"), 1U);
    ASSERT_TRUE(WaitForReports(1));
    // The second `Register` is accepted only while offline, so the first round has to be over
    // completely.
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 0; }));
    EXPECT_EQ(reports[0].code, Registration::kCaptchaRequired);
    // The length is given because the data holds zero bytes: 6 + 4 + 7 = 17. The literal is split
    // because "\x00" followed directly by "captcha" would take the letters "ca" as more hex
    // digits.
    EXPECT_EQ(reports[0].data, std::string("GIF89a\x01\x00\x01\x00"
                                           "captcha",
                                           17));
    EXPECT_EQ(api::VX_GetVariableInt("Registration/Captcha/Key"), 63);
    EXPECT_EQ(UserName(), "cap@x.example") << "kept for the second round";

    // The answer has to be in place before the second call, which passes no account and so uses
    // the one that was kept.
    api::VX_SetVariableString("Registration/Captcha/Response", "abc");
    ASSERT_EQ(Register(nullptr, nullptr), 1U);
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 100; }));
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[1].code, Registration::kCreated);

    // The URLs as the server got them: the captcha request, then the registration.
    const std::string base = Registration::BaseUrl(false);
    // The same key 63 must appear in both URLs, since it ties the answer to the captcha. The
    // values are escaped beyond what a URL needs: "pw-2" becomes "pw%2d2" and the dot becomes
    // "%2e".
    EXPECT_EQ(ok(server.command("WEBURL 0")), base + "&request_captcha=63");
    EXPECT_EQ(ok(server.command("WEBURL 1")),
              base + "&email=cap%40x%2eexample&password=pw%2d2&captcha_key=63"
                     "&captcha_response=abc");
    EXPECT_EQ(ok(server.command("REGISTERED")), "cap@x.example:0");
}

TEST_F(RegistrationE2E, EachFailureIsReportedAndClearsTheAccount) {
    // One scripted failure and the report it must give; a null `data` means the report carries no
    // data at all.
    struct Case {
        const char* script;
        std::uint32_t code;
        const char* data;
    };
    // A refusal hands on the server's text, and the text NOT_AUTHORISED has a code of its own. In
    // the last case the web request itself fails, so there is no text to hand on.
    const Case cases[] = {
        {"REGREFUSE Email address not valid", Registration::kRefused, "Email address not valid"},
        {"REGREFUSE NOT_AUTHORISED", Registration::kNotAuthorised, "NOT_AUTHORISED"},
        {"WEBREPLY url /ajax/createAccount.php code 55", Registration::kFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        reports.clear();
        ok(server.command(c.script));
        // Set anew in each round, so that the empty setting found below is the work of this
        // round's failure.
        api::VX_SetSettingString("connection.user", "someone");
        ASSERT_EQ(Register("f@x.example", "pw"), 1U);
        ASSERT_TRUE(WaitForReports(1));
        // The next round's `Register` needs the client offline again.
        ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 0; }));
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0].code, c.code);
        EXPECT_EQ(reports[0].hasData, c.data != nullptr);
        EXPECT_EQ(reports[0].data, c.data != nullptr ? c.data : "");
        EXPECT_EQ(UserName(), "");
        char user[16] = {};
        (void)api::VX_GetSettingString("connection.user", "x", user, sizeof user);
        EXPECT_STREQ(user, "");
    }
    EXPECT_EQ(ok(server.command("REGISTERED")), "");
}

TEST_F(RegistrationE2E, AWrongCaptchaAnswerReportsTwoAndAsksAgainNextTime) {
    ok(server.command("CAPTCHA right"));
    ASSERT_EQ(Register("w@x.example", "pw"), 1U);
    ASSERT_TRUE(WaitForReports(1));
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 0; }));
    ASSERT_EQ(reports[0].code, Registration::kCaptchaRequired);
    api::VX_SetVariableString("Registration/Captcha/Response", "wrong");
    ASSERT_EQ(Register(nullptr, nullptr), 1U);
    ASSERT_TRUE(WaitForReports(2));
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 0; }));
    // Unlike the request for a captcha, a wrong answer drops both the key and the account. A
    // further try therefore starts from the beginning, with a new captcha.
    EXPECT_EQ(reports[1].code, Registration::kIncorrectCaptcha);
    EXPECT_FALSE(reports[1].hasData);
    EXPECT_EQ(api::VX_GetVariableInt("Registration/Captcha/Key"), 0);
    EXPECT_EQ(UserName(), "");
}

} // namespace
