/*
 * Checks how window controllers are made on demand, found again and destroyed when their windows
 * close. Slots own the controllers; the registry is told the handle of a closing window and has
 * the slot it belongs to drop or keep its controller. Fake controllers record their names on
 * destruction and the factories count their runs, which lets a test tell reuse, creation and
 * destruction apart.
 */
#include "ui/common/WindowRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A controller with a window of its own; it notes when it goes.
class FakeWindow final : public ui::RegisteredWindow {
public:
    // The list is borrowed and written to by the destructor, so it must outlive the controller.
    explicit FakeWindow(std::vector<std::string>* gone, std::string name)
        : gone_(gone), name_(std::move(name)) {}
    ~FakeWindow() override { gone_->push_back(name_); }
    // The address of a member serves as the handle: it is unique among live controllers, and the
    // value behind it is never read.
    [[nodiscard]] const void* windowHandle() const override { return &window_; }
    [[nodiscard]] bool staysAfterClosing() const override { return stays; }
    [[nodiscard]] bool finishedAfterClosing() const override { return finished; }

    bool stays = false;
    bool finished = false;

private:
    std::vector<std::string>* gone_;
    std::string name_;
    int window_ = 0;
};

class WindowRegistryTest : public ::testing::Test {
protected:
    WindowRegistryTest() {
        registry_.add(settings_);
        registry_.add(store_);
        registry_.add(groups_);
    }

    // The name is captured by value because the factory runs after this function has returned, if
    // it runs at all. The counter therefore counts controllers made, not requests.
    ui::WindowSlot<FakeWindow>::Factory make(const std::string& name) {
        return [this, name] {
            ++made_;
            return std::make_unique<FakeWindow>(&gone_, name);
        };
    }

    // Declared before the slots and so destroyed after them: controllers still open at the end of
    // a test write their names here as the slots go.
    std::vector<std::string> gone_;
    int made_ = 0;
    ui::WindowSlot<FakeWindow> settings_;
    ui::WindowSlot<FakeWindow> store_;
    ui::KeyedWindows<FakeWindow> groups_;
    ui::WindowRegistry registry_;
};

TEST_F(WindowRegistryTest, OneControllerOfEachKindUntilItsWindowCloses) {
    FakeWindow* first = settings_.obtain(make("settings"));
    EXPECT_EQ(settings_.obtain(make("settings")), first);
    EXPECT_EQ(made_, 1);

    // The handle is read before the call; afterwards the controller is destroyed and first must
    // not be used.
    EXPECT_TRUE(registry_.windowWillClose(first->windowHandle()));
    EXPECT_EQ(gone_, (std::vector<std::string>{"settings"}));
    EXPECT_EQ(settings_.get(), nullptr);

    // The next request builds a fresh controller.
    FakeWindow* second = settings_.obtain(make("settings"));
    // The new controller may get the old one's address, so the test compares the count of factory
    // runs instead of the pointers.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(made_, 2);
}

TEST_F(WindowRegistryTest, AControllerWithWorkLeftStaysUntilItsWindowClosesWithoutIt) {
    // The account window after Sign In: closed, but waiting to come back if it is refused.
    FakeWindow* account = settings_.obtain(make("account"));
    account->stays = true;
    // True means that the window belonged to a registered slot, not that its controller was
    // destroyed.
    EXPECT_TRUE(registry_.windowWillClose(account->windowHandle()));
    EXPECT_TRUE(gone_.empty());
    EXPECT_EQ(settings_.obtain(make("account")), account);
    EXPECT_EQ(made_, 1);

    account->stays = false;
    EXPECT_TRUE(registry_.windowWillClose(account->windowHandle()));
    EXPECT_EQ(gone_, (std::vector<std::string>{"account"}));
}

TEST_F(WindowRegistryTest, AControllerThatStayedIsMadeAfreshOnceItsWorkIsDone) {
    // The sign-in went through while the account window was closed: the next request gets a
    // new window (the account editor), not the wizard that signed in.
    FakeWindow* account = settings_.obtain(make("account"));
    account->stays = true;
    EXPECT_TRUE(registry_.windowWillClose(account->windowHandle()));
    account->stays = false;
    account->finished = true;
    // Asking again is what replaces the finished controller: the close left it in place, and this
    // request destroys it and runs the factory.
    FakeWindow* fresh = settings_.obtain(make("account editor"));
    EXPECT_EQ(gone_, (std::vector<std::string>{"account"}));
    EXPECT_EQ(made_, 2);
    EXPECT_EQ(settings_.get(), fresh);
}

// Three controllers are open across both kinds of holder, and the close must touch just one.
TEST_F(WindowRegistryTest, OnlyTheClosingWindowsControllerGoes) {
    FakeWindow* settings = settings_.obtain(make("settings"));
    FakeWindow* store = store_.obtain(make("store"));
    groups_.obtain(7, make("group 7"));
    EXPECT_TRUE(registry_.windowWillClose(store->windowHandle()));
    EXPECT_EQ(gone_, (std::vector<std::string>{"store"}));
    EXPECT_EQ(settings_.get(), settings);
    EXPECT_EQ(groups_.size(), 1U);
}

TEST_F(WindowRegistryTest, OtherWindowsChangeNothing) {
    settings_.obtain(make("settings"));
    groups_.obtain(7, make("group 7"));
    const int mainWindow = 0;
    EXPECT_FALSE(registry_.windowWillClose(&mainWindow));
    // The store slot is empty here, so a null handle must not be taken as matching a slot without
    // a controller.
    EXPECT_FALSE(registry_.windowWillClose(nullptr));
    EXPECT_TRUE(gone_.empty());
}

TEST_F(WindowRegistryTest, OneWindowPerGroupDroppedOnClose) {
    // The second part of the result tells whether this request made the controller, so a caller
    // can set up a new window once.
    const auto [first, madeFirst] = groups_.obtain(12345, make("group 12345"));
    const auto [again, madeAgain] = groups_.obtain(12345, make("group 12345"));
    const auto [other, madeOther] = groups_.obtain(99, make("group 99"));
    EXPECT_TRUE(madeFirst);
    EXPECT_FALSE(madeAgain);
    EXPECT_TRUE(madeOther);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);

    EXPECT_TRUE(registry_.windowWillClose(first->windowHandle()));
    EXPECT_EQ(groups_.find(12345), nullptr);
    EXPECT_EQ(groups_.find(99), other);
    // The close freed the key, so the same group counts as new again.
    EXPECT_TRUE(groups_.obtain(12345, make("group 12345")).second);
}

// Clearing destroys the controllers directly, without a close being reported for their windows.
TEST_F(WindowRegistryTest, ClearingTheGroupsDropsEveryGroupWindow) {
    groups_.obtain(1, make("group 1"));
    groups_.obtain(2, make("group 2"));
    groups_.clear();
    EXPECT_EQ(groups_.size(), 0U);
    EXPECT_EQ(gone_.size(), 2U);
}

// A factory that returns null and a missing factory end alike. The keyed holder must not keep an
// entry for a failed request, or its size would be wrong.
TEST_F(WindowRegistryTest, AFactoryThatMakesNothingLeavesTheSlotEmpty) {
    EXPECT_EQ(settings_.obtain([] { return std::unique_ptr<FakeWindow>(); }), nullptr);
    EXPECT_EQ(settings_.obtain(nullptr), nullptr);
    EXPECT_EQ(groups_.obtain(3, nullptr).first, nullptr);
    EXPECT_EQ(groups_.size(), 0U);
}

} // namespace
