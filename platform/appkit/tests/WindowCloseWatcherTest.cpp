/*
 * Checks that a watcher reports a top-level window once it has closed, passing its address to a
 * callback that collects it in closed_. The report comes on a later turn of the event loop, so
 * each test calls settle() before it reads the final list.
 */
#include "platform/appkit/WindowCloseWatcher.h"
#include "platform/appkit/tests/AppkitTestApp.h"

#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ignoring the close event keeps the window open, so close() on it is an attempt only.
class RefusingWindow final : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

class WindowCloseWatcherTest : public ::testing::Test {
protected:
    // The application comes first: the watcher filters its events from construction on.
    QApplication& app_ = appkittest::app();
    // Declared before the watcher, whose callback writes to it: members are destroyed in reverse
    // order, so the list outlives the watcher.
    std::vector<const void*> closed_;
    platform::appkit::WindowCloseWatcher watcher_{
        [this](const void* window) { closed_.push_back(window); }};
};

TEST_F(WindowCloseWatcherTest, AClosedWindowIsReportedAfterItsClose) {
    QWidget window;
    window.show();
    window.close();
    EXPECT_TRUE(closed_.empty());
    appkittest::settle();
    EXPECT_EQ(closed_, (std::vector<const void*>{&window}));
}

TEST_F(WindowCloseWatcherTest, AWindowDeletedOnCloseIsReportedByItsIdentity) {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The address is only compared after the window is deleted, never dereferenced.
    const void* identity = window;
    window->close();
    appkittest::settle();
    EXPECT_EQ(closed_, (std::vector<const void*>{identity}));
}

TEST_F(WindowCloseWatcherTest, HiddenRefusedAndChildWidgetsAreNotReported) {
    QWidget hidden;
    hidden.show();
    hidden.hide();

    RefusingWindow refusing;
    refusing.show();
    refusing.close();

    QWidget parent;
    auto* child = new QWidget(&parent);
    parent.show();
    child->close();

    appkittest::settle();
    EXPECT_TRUE(closed_.empty());
}

} // namespace
