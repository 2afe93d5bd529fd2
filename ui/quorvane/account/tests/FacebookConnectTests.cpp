/*
 * Drives the Facebook connect helper through its numbered states with a fake Facebook client and
 * the account fixture in place of the real service. Tests feed it events in the order a real
 * exchange would: authorise, token result, Graph answer, login failure, connection changes, the
 * next main-loop turn and the registration result. An observer collects the states it passes
 * through, while the fixture counts sign-ins and registrations. The table of paths covers the
 * order of states, and the single tests after it cover what is stored, what is sent, lifetimes and
 * logging.
 */
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Records.h"
#include "support/facebook/LxFacebook.h"
#include "ui/quorvane/account/SignInSettings.h"
#include "ui/quorvane/account/VXFacebookConnectHelper.h"
#include "ui/quorvane/account/tests/AccountFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using account::VXFacebookConnectHelper;

constexpr const char* kToken = "EAAtoken123";

// The Facebook client as the helper drives it: the token it holds, and what it was asked.
class FakeClient final : public facebook::LxFacebookClient {
public:
    void getAccessTokenForPermissions(const std::optional<QStringList>& permissions,
                                      bool cached) override {
        // An unset permission list is recorded as an empty one, so asked still grows by one entry
        // for a call without permissions.
        asked.push_back(permissions.value_or(QStringList()));
        askedCached = cached;
    }
    [[nodiscard]] std::optional<QString> accessToken() const override { return token; }
    void sendRequest(const QString& path) override { requests.push_back(path); }
    // Drops the token and counts the call, so a test can tell an explicit sign-out from a token
    // that was never there.
    void invalidateCachedToken() override {
        token.reset();
        ++invalidated;
    }

    std::optional<QString> token;
    std::vector<QStringList> asked;
    bool askedCached = false;
    std::vector<QString> requests;
    int invalidated = 0;
};

// The helper on the fixture's data store, account and client functions, with a fake client.
class FacebookConnectTest : public accounttest::AccountFixture {
protected:
    // Wires the helper to the test: its deferred tasks go into the fixture's queue, which
    // runNextTurn() empties, and its state changes go into states. The observer is added before
    // any event, so the first state of an exchange is recorded too.
    FacebookConnectTest() {
        VXFacebookConnectHelper::Parts parts;
        parts.makeFacebook = [this](const QString& id, facebook::LxFacebookDelegate& delegate) {
            applicationID = id;
            delegateSeen = &delegate;
            auto client = std::make_unique<FakeClient>();
            // The helper owns the client; this plain pointer is kept for inspection, stays null
            // until the client is first made and must not be used after helper_ is reset.
            client_ = client.get();
            return client;
        };
        parts.defer = [this](std::function<void()> task) { deferred_.push_back(std::move(task)); };
        parts.requestUserAttention = [this] { ++attention; };
        helper_ = std::make_unique<VXFacebookConnectHelper>(std::move(parts));
        helper_->addStateObserver(this, [this](int state) { states.push_back(state); });
    }
    // helper_ is declared before states and attention, so left to itself it would be destroyed
    // after them, although its callbacks write to them. Resetting it here ends it while they still
    // exist.
    ~FacebookConnectTest() override { helper_.reset(); }

    // Calling facebook() first makes sure the client has been made, so client_ is not null when it
    // is dereferenced.
    FakeClient& client() {
        (void)helper_->facebook();
        return *client_;
    }
    // The token is placed in the client only after the request, as if Facebook had just granted
    // it. The helper learns of it when the test calls token(true).
    void authorize() {
        helper_->authorizeFacebookConnect();
        client().token = QString::fromLatin1(kToken);
    }
    // Carries only whether the token is valid; the token text is the one authorize() left in the
    // client.
    void token(bool valid) {
        facebook::LxTokenResult result;
        result.valid = valid;
        helper_->tokenResult(result);
    }
    // An unset text stands for a request that brought back no answer, which the paths keep apart
    // from an answer that cannot be used (state 4 against state 5).
    void graph(std::optional<QString> text) {
        facebook::LxRequestResult result;
        result.result = std::move(text);
        result.request = QStringLiteral("me");
        helper_->requestResult(result);
    }
    // The service refuses the logon as the protocol client reports it.
    bool loginFails(int code) {
        // The code is written to the account before the hook is called, because handleLoginError()
        // takes no argument and has to find it there. The hook's answer is passed on: false means
        // the helper has taken over the failure.
        VX_SERVICEDATA failure{};
        failure.uFlags = VX_SERVICEDATA::kFailCode;
        failure.nFailCode = code;
        api::VX_UpdateService(service_, &failure);
        return helper_->handleLoginError();
    }
    static std::string fbcUser() {
        return account::readSettingText(VXFacebookConnectHelper::kFacebookUserSetting);
    }
    static std::string linked(const char* id) {
        return id + std::string(account::kFacebookAccountSuffix);
    }

    std::unique_ptr<VXFacebookConnectHelper> helper_;
    FakeClient* client_ = nullptr;
    // The client the window's news comes from.
    facebook::LxFacebook sender_{QStringLiteral("100000000000001"), nullptr};
    QString applicationID;
    facebook::LxFacebookDelegate* delegateSeen = nullptr;
    int attention = 0;
    std::vector<int> states;
};

// One step of a path through the states.
struct Authorize {};
// The steps are small types of their own, so a path in the table reads as a list of events and the
// variant tells run() which one to play.
struct Token {
    bool valid;
};
struct Dismiss {};
struct Graph {
    std::optional<const char*> text;
};
struct LoginFails {
    int code;
};
struct Connection {
    int state;
};
struct NextTurn {};
// With code 0 the reply tells the two good outcomes apart: in the paths "1" leads to state 10 for
// a new account and "0" to state 11 for an existing one. Code 1 leads to state 9.
struct Registered {
    std::uint32_t code;
    const char* reply;
};
using Step =
    std::variant<Authorize, Token, Dismiss, Graph, LoginFails, Connection, NextTurn, Registered>;

// The rows fill this aggregate by position, so a field added or moved here means changing them
// all. The three counts at the end are totals for the whole path.
struct PathCase {
    const char* name;
    // "fbc.user" before the path starts (empty: none).
    const char* storedUser;
    // What the client's Register function returns during the path; 0 makes the registration fail
    // at once, without any Registered step.
    std::size_t registerResult;
    std::vector<Step> steps;
    std::vector<int> states;
    // "fbc.user" at the end.
    std::string user;
    // Graph requests, sign-ins and registrations made.
    std::size_t graphRequests;
    std::size_t signIns;
    std::size_t registrations;
};

class FacebookPaths : public FacebookConnectTest, public ::testing::WithParamInterface<PathCase> {
protected:
    // Plays one event against the helper. Connection goes through the "connection.state" variable,
    // which the helper follows by subscription, while Token, Graph and Dismiss call its delegate
    // methods directly.
    void run(const Step& step) {
        if (std::holds_alternative<Authorize>(step)) {
            authorize();
        } else if (const auto* t = std::get_if<Token>(&step)) {
            token(t->valid);
        } else if (std::holds_alternative<Dismiss>(step)) {
            helper_->didDismissUI(sender_);
        } else if (const auto* g = std::get_if<Graph>(&step)) {
            graph(g->text ? std::optional<QString>(QString::fromUtf8(*g->text)) : std::nullopt);
        } else if (const auto* f = std::get_if<LoginFails>(&step)) {
            // Ours (taken over) only for code 6 while signing in.
            EXPECT_EQ(loginFails(f->code), !(f->code == 6 && helper_->state() == 6));
        } else if (const auto* c = std::get_if<Connection>(&step)) {
            setConnectionState(c->state);
        } else if (std::holds_alternative<NextTurn>(step)) {
            runNextTurn();
        } else if (const auto* r = std::get_if<Registered>(&step)) {
            // Guards back() on an empty list. A failed ASSERT leaves only run(), so the test goes
            // on with the next step and its final checks still report.
            ASSERT_FALSE(registerCalls_.empty());
            accounttest::completeRegistration(registerCalls_.back(), r->code, r->reply);
        }
    }
};

// Plays a row's steps and compares the full list of states, so a state that is skipped, repeated
// or out of order fails the row even when the last one is right.
TEST_P(FacebookPaths, StatesFollowTheExchange) {
    const PathCase& row = GetParam();
    if (row.storedUser[0] != '\0') {
        // The helper already exists at this point, so a row with a stored user depends on the
        // setting being read during the exchange and not at construction.
        api::VX_SetSettingString(VXFacebookConnectHelper::kFacebookUserSetting, row.storedUser);
    }
    registerResult_ = row.registerResult;

    for (const Step& step : row.steps) {
        run(step);
    }

    EXPECT_EQ(states, row.states);
    EXPECT_EQ(fbcUser(), row.user);
    EXPECT_EQ(client().requests.size(), row.graphRequests);
    EXPECT_EQ(presenceCalls_.size(), row.signIns);
    EXPECT_EQ(registerCalls_.size(), row.registrations);
}

// These strings must stand before the table: objects in one file are initialized in order, and the
// table copies kUser and keeps a pointer into kStored.
const std::string kUser = "4242" + std::string(account::kFacebookAccountSuffix);
const std::string kStored = "77" + std::string(account::kFacebookAccountSuffix);
constexpr const char* kAnswer = R"({"id":"4242","name":"Ren\u00e9"})";

// Read a row as steps against states. In the first, Authorize gives 0, the valid token 3 (the
// Graph is asked) and the answer 6 (signing in); the failure with code 6, the drop to connection 0
// and the next turn give 7 and 8, the registration result 10, and the connection coming up 12. For
// a known user state 13 comes at connection 50: the first row shows that 40 is too early in state
// 6, and "ConnectedInStateSixIsNotSignedOnYet" that 100 and 130 do not count there.
const PathCase kPaths[] = {
    {"NewUserIsRegisteredAndConnected",
     "",
     1,
     {Authorize{}, Token{true}, Graph{kAnswer}, Connection{40}, LoginFails{6}, Connection{0},
      NextTurn{}, Connection{38}, Registered{0, "1"}, Connection{50}, Connection{100}},
     {0, 3, 6, 7, 8, 10, 12},
     kUser,
     1,
     1,
     1},
    {"KnownUserSignsIn",
     "",
     1,
     {Authorize{}, Token{true}, Graph{kAnswer}, Connection{40}, Connection{50}, Connection{100}},
     {0, 3, 6, 13},
     kUser,
     1,
     1,
     0},
    {"StoredUserSkipsTheGraph",
     kStored.c_str(),
     1,
     {Authorize{}, Token{true}, Connection{60}},
     {0, 6, 13},
     kStored,
     0,
     1,
     0},
    {"ExistingAccountRegistered",
     "",
     1,
     {Authorize{}, Token{true}, Graph{kAnswer}, LoginFails{6}, Connection{0}, NextTurn{},
      Registered{0, "0"}, Connection{100}},
     {0, 3, 6, 7, 8, 11},
     kUser,
     1,
     1,
     1},
    {"RegistrationRefused",
     "",
     1,
     {Authorize{}, Token{true}, Graph{kAnswer}, LoginFails{6}, Connection{0}, NextTurn{},
      Registered{1, "captcha"}},
     {0, 3, 6, 7, 8, 9},
     kUser,
     1,
     1,
     1},
    {"RegistrationThatDoesNotStartFails",
     "",
     0,
     {Authorize{}, Token{true}, Graph{kAnswer}, LoginFails{6}, Connection{0}, NextTurn{}},
     {0, 3, 6, 7, 8, 9},
     kUser,
     1,
     1,
     1},
    {"ConnectedInStateSixIsNotSignedOnYet",
     "",
     1,
     {Authorize{}, Token{true}, Graph{kAnswer}, Connection{100}, Connection{130}},
     {0, 3, 6},
     kUser,
     1,
     1,
     0},
    {"OtherLoginFailureLeftToTheClient",
     "",
     1,
     {Authorize{}, Token{true}, Graph{kAnswer}, LoginFails{1}, Connection{0}, NextTurn{}},
     {0, 3, 6},
     kUser,
     1,
     1,
     0},
    {"CodeSixOutsideSigningInChangesNothing",
     "",
     1,
     {Authorize{}, LoginFails{6}, Connection{0}, NextTurn{}},
     {0},
     "",
     0,
     0,
     0},
    {"InvalidToken", "", 1, {Authorize{}, Token{false}}, {0, 1}, "", 0, 0, 0},
    {"WindowDismissed", "", 1, {Authorize{}, Dismiss{}}, {0, 2}, "", 0, 0, 0},
    {"NoAnswer", "", 1, {Authorize{}, Token{true}, Graph{std::nullopt}}, {0, 3, 4}, "", 1, 0, 0},
    {"AnswerNotJson", "", 1, {Authorize{}, Token{true}, Graph{"<html>"}}, {0, 3, 5}, "", 1, 0, 0},
    {"AnswerWithoutId",
     "",
     1,
     {Authorize{}, Token{true},
      Graph{R"({"error":{"message":"Invalid OAuth access token.","type":"OAuthException"}})"}},
     {0, 3, 5},
     "",
     1,
     0,
     0},
    {"AnswerWithAnIdThatIsNoNumber",
     "",
     1,
     {Authorize{}, Token{true}, Graph{R"({"id":"../x y"})"}},
     {0, 3, 5},
     "",
     1,
     0,
     0},
    {"AnswerThatIsAnArray",
     "",
     1,
     {Authorize{}, Token{true}, Graph{R"([{"id":"1"}])"}},
     {0, 3, 5},
     "",
     1,
     0,
     0},
};

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(VXFacebookConnectHelper, FacebookPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FacebookConnectTest, AuthorisingAsksTheClientForTheTokenOfItsPermissionsFromTheCache) {
    authorize();
    EXPECT_EQ(applicationID, QStringLiteral("100000000000001"));
    EXPECT_EQ(delegateSeen, helper_.get());
    ASSERT_EQ(client().asked.size(), 1U);
    EXPECT_EQ(client().asked[0],
              QStringList({QStringLiteral("email"), QStringLiteral("user_about_me"),
                           QStringLiteral("user_interests"), QStringLiteral("publish_stream")}));
    EXPECT_TRUE(client().askedCached);
    // The notification is sent by hand because the fake client shows no window; authorising alone
    // must not ask for attention, or the count would be above 1.
    helper_->willShowUINotification(sender_);
    EXPECT_EQ(attention, 1);
}

// The settings start with values that differ from the expected ones, to show which are
// overwritten: automatic sign-in goes from 1 to 0 and the online status from 5 to 1. The zone
// stays "zone-a", because the sign-in leaves it unset and an unset zone is not saved.
TEST_F(FacebookConnectTest, SigningInSavesTheTokenAsTheRememberedPasswordAndGoesOnline) {
    api::VX_SetSettingInt(account::kAutoSignInSetting, 1);
    api::VX_SetSettingInt(account::kDefaultStateSetting, 5);
    api::VX_SetSettingString(account::kZoneSetting, "zone-a");
    authorize();
    token(true);
    graph(QString::fromLatin1(kAnswer));

    EXPECT_EQ(accountUserName(), kUser);
    // The token takes the place of a password, so both the account and the settings hold its MD5
    // digest and not its text.
    EXPECT_EQ(accountDigest(), md5Hex(kToken));
    EXPECT_EQ(storedDigest(), md5Hex(kToken));
    EXPECT_EQ(stored(account::kUserSetting), kUser);
    EXPECT_EQ(stored(account::kAutoSignInSetting), "0");
    EXPECT_EQ(stored(account::kDefaultStateSetting), "1");
    EXPECT_EQ(stored(account::kZoneSetting), "zone-a");
    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>({1}));
}

TEST_F(FacebookConnectTest, RegistrationCarriesTheLinkedNameAndTheTokenAsFacebook) {
    authorize();
    token(true);
    graph(QString::fromLatin1(kAnswer));
    ASSERT_FALSE(loginFails(6));
    // Whatever the account holds by then, the registration sets both.
    setAccountUserName("");
    setConnectionState(0);
    // The drop of the connection only queues the registration; it must not start inside the state
    // notification itself, but on the next turn.
    EXPECT_TRUE(registerCalls_.empty());
    runNextTurn();

    ASSERT_EQ(registerCalls_.size(), 1U);
    EXPECT_TRUE(registerCalls_[0].facebook);
    EXPECT_EQ(accountUserName(), kUser);
    EXPECT_EQ(accountDigest(), md5Hex(kToken));

    // A registration that reports after the helper has gone reaches no one.
    const api::RegisterRequest request = registerCalls_[0];
    helper_.reset();
    accounttest::completeRegistration(request, 0, "1");
    // The last state is still the registering one, number 8 in the paths, so the late result has
    // moved nothing.
    EXPECT_EQ(states.back(), account::kFacebookRegistering);
}

// Signing out has to clear two things: the client's token and "fbc.user". Were the user name left
// behind, the second round would skip the Graph and give 0, 6 as in "StoredUserSkipsTheGraph"; the
// expected 0, 3 shows that Facebook is asked again.
TEST_F(FacebookConnectTest, LogoutForgetsTheUserSoTheNextSignInAsksFacebookAgain) {
    authorize();
    token(true);
    graph(QString::fromLatin1(kAnswer));
    ASSERT_EQ(fbcUser(), kUser);

    helper_->logout();

    EXPECT_EQ(fbcUser(), "");
    EXPECT_EQ(client().invalidated, 1);
    EXPECT_EQ(client().token, std::nullopt);
    states.clear();
    authorize();
    token(true);
    EXPECT_EQ(states, std::vector<int>({0, 3}));
    // Counted over both rounds: one request before the logout and one after it.
    EXPECT_EQ(client().requests.size(), 2U);
}

// The task is queued while the helper lives and run after it has gone, so it has to notice that
// its helper no longer exists and not rely on a captured pointer.
TEST_F(FacebookConnectTest, ADeferredRegistrationAfterTheHelperHasGoneDoesNothing) {
    authorize();
    token(true);
    graph(QString::fromLatin1(kAnswer));
    ASSERT_FALSE(loginFails(6));
    setConnectionState(0);
    helper_.reset();
    runNextTurn();
    EXPECT_TRUE(registerCalls_.empty());
}

TEST_F(FacebookConnectTest, TheAccessTokenIsNeverLogged) {
    std::string text;
    {
        // The capture starts before the first step, so the whole exchange is covered, and the text
        // is copied out before the scope ends and the old log level returns.
        const accounttest::LogCapture capture;
        authorize();
        token(true);
        graph(QString::fromLatin1(kAnswer));
        (void)loginFails(6);
        setConnectionState(0);
        runNextTurn();
        accounttest::completeRegistration(registerCalls_.back(), 0, "1");
        setConnectionState(100);
        // A second registration that does not start takes the failure path through the log as
        // well.
        registerResult_ = 0;
        helper_->registerOrUpdate();
        text = capture.text();
    }
    // Shows that the capture really received the helper's messages; without it the two checks
    // below would also pass on an empty log. The digest is looked for too, since it serves as the
    // stored password.
    EXPECT_THAT(text, ::testing::HasSubstr("Facebook connect"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(kToken)));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(md5Hex(kToken))));
}

// Pins the boundary: with now at 1000000, an expiry of 1000001 is valid and one of exactly 1000000
// is not. A missing token or a missing date fails whatever the other holds.
TEST(VXFacebookConnectHelperTest, ASessionIsValidWithATokenAndAnExpiryAhead) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000);
    EXPECT_TRUE(VXFacebookConnectHelper::isSessionValidWithAccessToken(QStringLiteral("t"),
                                                                       now.addSecs(1), now));
    EXPECT_FALSE(
        VXFacebookConnectHelper::isSessionValidWithAccessToken(QStringLiteral("t"), now, now));
    EXPECT_FALSE(
        VXFacebookConnectHelper::isSessionValidWithAccessToken(std::nullopt, now.addSecs(1), now));
    EXPECT_FALSE(VXFacebookConnectHelper::isSessionValidWithAccessToken(QStringLiteral("t"),
                                                                        std::nullopt, now));
}

} // namespace
