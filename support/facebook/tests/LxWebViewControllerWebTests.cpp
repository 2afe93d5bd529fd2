// The dialog window in the web engine against the fake social network: the
// authorize address leads to the dialog page, where the window shows; Allow leads to the
// login-success page, whose token the client keeps and uses for Graph and FQL requests.

#include "platform/foundation/UserDefaults.h"
#include "support/facebook/LxFacebook.h"
#include "support/facebook/LxTokenCache.h"
#include "support/facebook/LxWebViewController.h"
#include "support/facebook/tests/LxFacebookFixture.h"
#include "support/facebook/tests/server/FacebookServerProcess.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using facebook::LxFacebook;
using facebook::LxWebViewController;

// Wraps the key in a fixed phrase instead of translating it, so a test can read off a label which
// key was asked for: "text of FBAuthWindowCancel" came from FBAuthWindowCancel.
QString texts(const char* key) {
    return QStringLiteral("text of ") + QString::fromLatin1(key);
}

class LxWebViewControllerWebTest : public ::testing::Test {
protected:
    // The standard defaults are shared by the whole process, so the test puts in a settings file
    // of its own and a token stored by one test cannot answer the next one.
    LxWebViewControllerWebTest() {
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>(folder_.path() + "/quorvane.ini"));
    }
    // The client goes first, while the defaults it was built with are still installed. Only after
    // this body are the members destroyed, the folder with the settings file among them.
    ~LxWebViewControllerWebTest() override {
        client_.reset();
        platform::UserDefaults::setStandard(nullptr);
    }

    // The check stands here and not in the constructor because a fatal assertion needs a function
    // returning void; when it fails, the test body does not run.
    void SetUp() override { ASSERT_TRUE(server_.started()) << "the fake Facebook did not start"; }

    // The port is the one the server reported on starting, so this is meaningful only once
    // started() holds.
    [[nodiscard]] facebook::LxFacebookHosts hosts() const {
        return facebook::LxFacebookHosts::single(QStringLiteral("127.0.0.1"), server_.port());
    }

    // A client on the fake with the program's own dialog, transport and cookies.
    LxFacebook& makeClient() {
        facebook::LxFacebookParts parts;
        parts.hosts = hosts();
        parts.localizedString = &texts;
        // The new client is built before the assignment destroys the old one, so a reference from
        // an earlier makeClient() dangles from here on. All clients report to the same delegate_,
        // whose records add up until a test clears them.
        client_ = std::make_unique<LxFacebook>(QStringLiteral("100000000000001"), &delegate_,
                                               std::move(parts));
        return *client_;
    }

    // Finds the dialog by its object name, as the client's own controller is not at hand here.
    // Hidden windows are passed over, so the result stays null until the dialog shows, and a
    // dialog left hidden by an earlier client is not mistaken for the new one.
    static QWidget* browserWindow() {
        for (QWidget* const window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("FacebookBrowser") && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }
    // Starts the script and returns without waiting for it. A failed assertion here leaves this
    // helper only; the calling test goes on.
    static void runScript(QWidget* window, const QString& script) {
        auto* view = window->findChild<QWebEngineView*>(QStringLiteral("webView"));
        ASSERT_NE(view, nullptr);
        view->page()->runJavaScript(script);
    }
    // Waits for the dialog page's button, then presses it once: one script at a time, so
    // that no click queued behind another lands on the page after it. The state is shared
    // with the script's answer, which may come after a failed wait has returned.
    static void press(QWidget* window, const char* id) {
        auto* view = window->findChild<QWebEngineView*>(QStringLiteral("webView"));
        ASSERT_NE(view, nullptr);
        // "asking" is true while a script is on its way and holds back a second one; "pressed"
        // turns true once a script has found the button and clicked it.
        struct Click {
            bool pressed = false;
            bool asking = false;
        };
        const auto click = std::make_shared<Click>();
        const QString script =
            QStringLiteral("(function () { var b = document.getElementById('%1');"
                           " if (!b) return false; b.click(); return true; })()")
                .arg(QString::fromLatin1(id));
        // The condition does the work itself. While the page has no such button the script answers
        // false, "asking" is cleared and a later round asks again; the first true answer ends the
        // wait.
        ASSERT_TRUE(qvtest::runEventsUntil([&] {
            if (!click->pressed && !click->asking) {
                click->asking = true;
                view->page()->runJavaScript(script, [click](const QVariant& value) {
                    click->pressed = click->pressed || value.toBool();
                    click->asking = false;
                });
            }
            return click->pressed;
        }));
    }

    // The client keeps a pointer to delegate_ and talks to server_, so both are declared before
    // client_ and outlive it.
    facebooktest::FacebookServerProcess server_;
    qvtest::TempFolder folder_{"qv-facebook-web"};
    facebooktest::RecordingDelegate delegate_;
    std::unique_ptr<LxFacebook> client_;
};

// Follows one login from the request to its use: dialog, Allow, token in the client and in the
// defaults, two requests made with it, and a second client that finds it stored.
TEST_F(LxWebViewControllerWebTest, AllowingOnTheDialogPageGivesATokenThatGraphAndFqlAccept) {
    LxFacebook& client = makeClient();
    client.getAccessTokenForPermissions(QStringList{QStringLiteral("email")}, true);
    ASSERT_TRUE(client.hasWebViewController());

    // The window appears only after the page has come over the network, so events must run before
    // it can be looked up.
    ASSERT_TRUE(qvtest::runEventsUntil([] { return browserWindow() != nullptr; }));
    QWidget* const window = browserWindow();
    EXPECT_GE(delegate_.shown, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("text of FBAuthWindowTitle"));
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("text of FBAuthWindowCancel"));

    press(window, "allow");
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return !delegate_.tokens.empty(); }));
    EXPECT_TRUE(delegate_.tokens[0].valid);
    // The window is read through the pointer taken before the press, so the controller has to hide
    // it, not delete it, by the time the token is reported.
    EXPECT_FALSE(window->isVisible());
    // Asks the server which token it holds for this user, so the client is compared with the
    // issuer's record and not with itself. ok() gives an empty string for a failed command too,
    // which the next line catches.
    const QString token = QString::fromStdString(server_.ok("FBTOKEN 100000123456789"));
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(client.accessToken(), token);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(facebook::LxTokenCache::kTokenKey),
              token.toStdString());
    EXPECT_EQ(
        platform::UserDefaults::standard().stringForKey(facebook::LxTokenCache::kPermissionsKey),
        "email");
    ASSERT_TRUE(client.authToken()->expiry().has_value());
    // The expected lifetime is one second short of 60 days (60 * 86400 = 5184000). The tolerance
    // of 60 seconds covers the time between the issue of the token and this line.
    const qint64 lifetime = QDateTime::currentDateTimeUtc().secsTo(*client.authToken()->expiry());
    EXPECT_NEAR(static_cast<double>(lifetime), 5183999.0, 60.0);

    // Both requests are sent before either is answered, and the answers may arrive in either
    // order, so the results below are told apart by their request text and not by position.
    client.sendRequest(QStringLiteral("me"));
    client.sendFQLRequest(QStringLiteral("SELECT name FROM user WHERE uid = me()"));
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return delegate_.requests.size() == 2; }));
    const facebook::LxRequestResult& me = delegate_.requests[0].request == QLatin1String("me")
                                              ? delegate_.requests[0]
                                              : delegate_.requests[1];
    const QJsonObject user = QJsonDocument::fromJson(me.result->toUtf8()).object();
    EXPECT_EQ(user.value(QStringLiteral("id")).toString(), QStringLiteral("100000123456789"));
    EXPECT_EQ(user.value(QStringLiteral("name")).toString(), QStringLiteral("Casey Demo"));
    ASSERT_TRUE(me.raw.has_value());
    // Whichever entry was not taken for "me" is the FQL one; comparing addresses works because
    // both references point into the same vector, which does not change meanwhile.
    const facebook::LxRequestResult& fql =
        &me == &delegate_.requests[0] ? delegate_.requests[1] : delegate_.requests[0];
    // The query asks for one user, so its answer is an array with a single row.
    EXPECT_EQ(QJsonDocument::fromJson(fql.result->toUtf8()).array().size(), 1);

    // A second request is answered from the cache: no window.
    delegate_.tokens.clear();
    // This replaces the client that the reference above named, hence client_ further down. The
    // permission is written in capitals while the stored one is "email", so the comparison must
    // ignore case.
    makeClient().getAccessTokenForPermissions(QStringList{QStringLiteral("EMAIL")}, true);
    // No events run between the request and this check: a cached token has to be reported before
    // the call returns.
    ASSERT_EQ(delegate_.tokens.size(), 1U);
    EXPECT_TRUE(delegate_.tokens[0].valid);
    EXPECT_FALSE(client_->hasWebViewController());
}

TEST_F(LxWebViewControllerWebTest, CancelOnThePageIsAnInvalidTokenWithItsErrorText) {
    LxFacebook& client = makeClient();
    client.getAccessTokenForPermissions(std::nullopt, false);
    ASSERT_TRUE(qvtest::runEventsUntil([] { return browserWindow() != nullptr; }));
    QWidget* const window = browserWindow();

    press(window, "cancel");

    ASSERT_TRUE(qvtest::runEventsUntil([this] { return !delegate_.tokens.empty(); }));
    EXPECT_FALSE(delegate_.tokens[0].valid);
    // The plus signs are expected as they stand, not turned into spaces.
    EXPECT_EQ(delegate_.tokens[0].error, QStringLiteral("The+user+denied+your+request."));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(client.accessToken(), std::nullopt);
    // A refusal on the page is reported as an invalid token, and a window closed by the user as a
    // dismissal; one outcome must not count as both.
    EXPECT_EQ(delegate_.dismissed, 0);
}

// Three ways to bring a token to the redirect address that this client did not ask for. Each must
// end in exactly one invalid token, with nothing kept in the client or the defaults.
TEST_F(LxWebViewControllerWebTest, ADialogLedAwayFromItsOwnOutcomeGivesNoToken) {
    // Another social network of its own, whose authorize page hands out its tokens at once.
    facebooktest::FacebookServerProcess foreign;
    ASSERT_TRUE(foreign.started());
    ASSERT_EQ(foreign.command("FBAUTO 1"), "OK");
    const QString redirect = hosts().redirectPage();
    struct Case {
        const char* name;
        QString address;
    };
    const Case cases[] = {
        // A foreign page that sends its own token to the very redirect address.
        {"ForeignPage",
         QStringLiteral("http://127.0.0.1:%1/oauth/authorize?client_id=1&redirect_uri=%2"
                        "&type=user_agent")
             .arg(foreign.port())
             .arg(redirect)},
        // The right page, but not with this request's state.
        {"WrongState", redirect + QStringLiteral("#access_token=FORGED&expires_in=0&state=0123")},
        {"NoState", redirect + QStringLiteral("#access_token=FORGED&expires_in=0")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The delegate is shared by the rows, so without this the wait below would end at once on
        // the token of the row before.
        delegate_.tokens.clear();
        LxFacebook& client = makeClient();
        client.getAccessTokenForPermissions(QStringList{QStringLiteral("email")}, false);
        ASSERT_TRUE(qvtest::runEventsUntil([] { return browserWindow() != nullptr; }));
        QWidget* const window = browserWindow();

        // The address goes into a script string in single quotes, so a row must not contain that
        // character.
        runScript(window, QStringLiteral("location.href = '%1'").arg(row.address));

        ASSERT_TRUE(qvtest::runEventsUntil([this] { return !delegate_.tokens.empty(); }));
        EXPECT_FALSE(delegate_.tokens[0].valid);
        EXPECT_EQ(client.accessToken(), std::nullopt);
        // A token stored here would outlive its row, as the defaults are shared by all three.
        EXPECT_EQ(
            platform::UserDefaults::standard().stringForKey(facebook::LxTokenCache::kTokenKey),
            std::nullopt);
        EXPECT_FALSE(window->isVisible());
        // Nothing more follows, whatever the page does next.
        QTest::qWait(300);
        EXPECT_EQ(delegate_.tokens.size(), 1U);
    }
    EXPECT_EQ(foreign.ok("FBISSUED"), "");
}

TEST_F(LxWebViewControllerWebTest, ClosingTheWindowIsADismissalAndNewWindowsAreRefused) {
    LxFacebook& client = makeClient();
    // The controller is made directly, not by the client, so that the test can reach its window,
    // view and button. The client is still its parent, and dismissals reach delegate_ through it.
    LxWebViewController controller(&texts);
    controller.setParentClient(&client);
    controller.setPermissions(QStringLiteral("email"));
    controller.loadAuthorizeURL(
        LxFacebook::authorizeURL(hosts(), QStringLiteral("1"), QStringLiteral("email")));
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return controller.window()->isVisible(); }));

    // window.open gets no window: the address goes nowhere, not even to the desktop.
    const QString elsewhere = QStringLiteral("http://127.0.0.1:%1/help").arg(server_.port());
    // Runs a script and keeps events going until its value is back. A missing answer counts as
    // false, which fails the expectation around the call.
    const auto ask = [&controller](const QString& script) {
        std::optional<bool> answer;
        controller.webView()->page()->runJavaScript(
            script, [&answer](const QVariant& value) { answer = value.toBool(); });
        EXPECT_TRUE(qvtest::runEventsUntil([&answer] { return answer.has_value(); }));
        return answer.value_or(false);
    };
    // The result of window.open is kept on the page for the later look, and the closing "true"
    // makes the script's own value independent of it.
    EXPECT_TRUE(ask(QStringLiteral("window.opened = window.open('%1'); true").arg(elsewhere)));
    // The checks below are for something that must not happen, so a stray window or request first
    // gets time to show up.
    QTest::qWait(500);
    EXPECT_TRUE(ask(QStringLiteral("window.opened === null || window.opened.closed")));
    // Reads the server's log entry by entry: a count of 3 means asking for REQUEST 0, 1 and 2. An
    // empty reply makes stoi throw, which fails the test too.
    const int requests = std::stoi(server_.ok("REQUESTS"));
    for (int index = 0; index < requests; ++index) {
        EXPECT_EQ(server_.ok("REQUEST " + std::to_string(index)).find("GET /help"),
                  std::string::npos);
    }

    QTest::mouseClick(controller.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(delegate_.dismissed, 1);
    EXPECT_FALSE(controller.window()->isVisible());

    // Shown again, then closed by the window manager: the same.
    controller.showUI();
    controller.window()->close();
    // From 1 to 2 and no further: hiding the window as part of closing it must not be reported a
    // second time.
    EXPECT_EQ(delegate_.dismissed, 2);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_TRUE(delegate_.tokens.empty());
}

TEST_F(LxWebViewControllerWebTest, TheDialogOpensOverTheActiveWindowOrInTheMiddleOfTheScreen) {
    LxFacebook& client = makeClient();
    QScreen* const screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The available area leaves out panels and docks, so its centre can differ from that of the
    // whole screen.
    const QRect available = screen->availableGeometry();

    // No window is active: the middle of the screen.
    {
        LxWebViewController controller(&texts);
        controller.setParentClient(&client);
        controller.showUI();
        EXPECT_LE(
            (controller.window()->frameGeometry().center() - available.center()).manhattanLength(),
            8);
        controller.window()->hide();
    }

    // The window that asked is active: over it, not in a corner.
    QWidget account;
    QRect placed(QPoint(), QSize(500, 480));
    // The offset is 30 + 20 = 50 pixels in the measure used below, far above the 8 allowed, so a
    // dialog centred on the screen instead of on this window would fail.
    placed.moveCenter(available.center() + QPoint(30, 20));
    account.setGeometry(placed);
    account.show();
    account.activateWindow();
    // Activation is granted by the window system some time after it was asked for; showing the
    // dialog earlier would test the case without an active window again.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return QApplication::activeWindow() == &account; }));
    LxWebViewController controller(&texts);
    controller.setParentClient(&client);
    controller.showUI();
    // The window manager's frame may move it by a few pixels.
    const QPoint centre = controller.window()->frameGeometry().center();
    EXPECT_LE((centre - account.frameGeometry().center()).manhattanLength(), 8)
        << centre.x() << "," << centre.y();
    EXPECT_TRUE(available.contains(controller.window()->geometry()));
    controller.window()->hide();
}

} // namespace
