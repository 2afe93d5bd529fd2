// The program signed in where no server answers: the status bar says that the server could not
// be reached, not only "Reconnect Pending..." again and again.

#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "tests/support/ui/ProgramWindows.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class UnreachableServerE2ETest : public e2e::DemoProgramTest {
protected:
    UnreachableServerE2ETest() : DemoProgramTest("qv-unreachable") {}

    // Returns an empty string while there is no main window, so the wait at the end of the test
    // can poll it safely at any moment after launch.
    [[nodiscard]] QString subtitle() const {
        const shell::MainWindow* const main = program_->shell().host().mainWindow();
        return main == nullptr ? QString() : main->statusBar()->subtitleView()->fullText();
    }
};

TEST_F(UnreachableServerE2ETest, TheStatusBarSaysTheServerCouldNotBeReached) {
    shell::CommandLineOptions options;
    options.configDir = QString::fromStdString(folder_.path());
    // Nobody listens on port 1 of this machine.
    options.server = ui::ServerOverride{"127.0.0.1", 1};
    // The options are complete before the program is built from them, so the override of the
    // server is in place from the start.
    program_ = std::make_unique<app::QuorvaneProgram>(options);
    program_->launch();
    // Events run until the account window both exists and is visible. The assertion ends the test
    // otherwise, because the window is dereferenced below without a null check.
    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        QWidget* const window = qvtest::accountWindow(*program_);
        return window != nullptr && window->isVisible();
    }));
    QWidget* const window = qvtest::accountWindow(*program_);
    auto* const username = window->findChild<QLineEdit*>(QStringLiteral("usernameTextField"));
    auto* const password = window->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
    auto* const signIn = window->findChild<QAbstractButton*>(QStringLiteral("loginButtonCell"));
    // A field that was not found ends the test here, before the simulated keys and click need it.
    ASSERT_NE(username, nullptr);
    ASSERT_NE(password, nullptr);
    ASSERT_NE(signIn, nullptr);
    QTest::keyClicks(username, QStringLiteral("demo"));
    QTest::keyClicks(password, QStringLiteral("demo1234"));
    QTest::mouseClick(signIn, Qt::LeftButton);

    // The comparison is for the exact text, so a change of wording in the status bar must be
    // repeated here.
    const QString said = QStringLiteral("The server could not be reached. Check your network "
                                        "connection; Quorvane keeps trying.");
    // The attempt to connect fails some time after the click, hence the polling. On a timeout the
    // title and the subtitle of that moment are printed.
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return subtitle() == said; }))
        << qvtest::statusTitle(*program_).toStdString() << " / " << subtitle().toStdString();
}

} // namespace
