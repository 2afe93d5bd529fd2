// The running program's side of the single-instance socket: a later start that asks is
// answered at once, and a connection that says nothing is closed after the silence limit.

#include "platform/foundation/TimerService.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <gtest/gtest.h>

namespace {

using shell::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        qvtest::testApplication<QCoreApplication>();
        platform::bindTimers(&timers_);
    }
    ~SingleInstanceTest() override { platform::bindTimers(nullptr); }

    [[nodiscard]] QString socketPath() const {
        return QString::fromStdString(folder_.path()) + u'/' +
               QLatin1String(SingleInstance::kSocketName);
    }

    qvtest::FakeTimerService timers_;
    qvtest::TempFolder folder_{"qv-single-instance"};
};

TEST_F(SingleInstanceTest, ASilentConnectionIsClosedWhileALaterStartIsAnsweredAtOnce) {
    SingleInstance running(QString::fromStdString(folder_.path()));
    ASSERT_EQ(running.acquire(), SingleInstance::Outcome::First);
    int shown = 0;
    running.onShowRequested([&shown] { ++shown; });

    QLocalSocket silent;
    silent.connectToServer(socketPath());
    ASSERT_TRUE(silent.waitForConnected(5000));
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return timers_.activeCount() == 1; }));
    timers_.advance(SingleInstance::kSilenceMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);

    // A later start, meanwhile, says its line and hears the answer; its own limit ends.
    QLocalSocket asking;
    asking.connectToServer(socketPath());
    ASSERT_TRUE(asking.waitForConnected(5000));
    asking.write("show\n");
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return asking.canReadLine(); }));
    EXPECT_EQ(asking.readLine(), QByteArray("shown\n"));
    EXPECT_EQ(shown, 1);

    timers_.advance(1);
    EXPECT_TRUE(
        qvtest::runEventsUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(timers_.activeCount(), 0U);
    EXPECT_EQ(shown, 1);

    // A line said in pieces within the limit still counts.
    QLocalSocket slow;
    slow.connectToServer(socketPath());
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write("sh");
    slow.flush();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return timers_.activeCount() == 1; }));
    timers_.advance(SingleInstance::kSilenceMs / 2);
    slow.write("ow\n");
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return slow.canReadLine(); }));
    EXPECT_EQ(slow.readLine(), QByteArray("shown\n"));
    EXPECT_EQ(shown, 2);
}

} // namespace
