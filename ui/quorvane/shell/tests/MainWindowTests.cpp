/*
 * Checks the routing of keys and the main window's controller without any real window. The table
 * test calls routeKey() directly. The other tests drive a controller whose view and pages are
 * fakes that record what they are told, and then read those records. The session beneath them
 * supplies the variables and the user's own account that the controller follows.
 */
#include "ui/quorvane/shell/KeyRouting.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/MainWindowLayout.h"
#include "ui/quorvane/shell/MainWindowPages.h"
#include "ui/quorvane/shell/MainWindowView.h"
#include "ui/quorvane/shell/StatusBarController.h"
#include "ui/quorvane/shell/tests/ShellTestSession.h"

#include "core/api/ApiServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using shell::KeyInput;
using shell::KeyRoute;
using ::testing::ElementsAre;

// Fills both texts alike: FakeList collects text, while the table test prints
// charactersIgnoringModifiers when a row fails.
KeyInput key(bool command, const char* characters) {
    KeyInput made;
    made.command = command;
    made.charactersIgnoringModifiers = QString::fromLatin1(characters);
    made.text = made.charactersIgnoringModifiers;
    return made;
}

// Each row gives a key, the index of the visible page and the expected route. With Ctrl, number n
// leads to page index n - 1, so "12" gives 11: routing sets no upper limit and leaves it to the
// controller to ignore pages that do not exist. Other keys go to the list of page 2 or 3 and are
// dropped elsewhere, also for a page of -1. Routes that name no page carry -1.
TEST(KeyRoutingTest, Table) {
    using Target = KeyRoute::Target;
    struct Case {
        KeyInput in;
        int visible;
        KeyRoute route;
    };
    const Case cases[] = {
        {key(true, "1"), 2, {Target::ShowPage, 0}},
        {key(true, "2"), 0, {Target::ShowPage, 1}},
        {key(true, "4"), 0, {Target::ShowPage, 3}},
        {key(true, "9"), 0, {Target::ShowPage, 8}},
        {key(true, "12"), 0, {Target::ShowPage, 11}},
        // Not a positive number: the key goes on as any other.
        {key(true, "0"), 2, {Target::ContactList, -1}},
        {key(true, "a"), 3, {Target::GroupContactList, -1}},
        {key(true, "-1"), 1, {Target::Drop, -1}},
        // Without Ctrl a digit is typed into the list.
        {key(false, "2"), 2, {Target::ContactList, -1}},
        {key(false, "x"), 0, {Target::Drop, -1}},
        {key(false, "x"), 1, {Target::Drop, -1}},
        {key(false, "x"), -1, {Target::Drop, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::routeKey(c.in, c.visible), c.route)
            << c.in.charactersIgnoringModifiers.toStdString() << " on page " << c.visible;
    }
}

class FakeList final : public shell::ContactListPage {
public:
    // Appends, so that the order of several keys can be checked: "a" and then "l" read "al".
    void keyDown(const KeyInput& in) override { typed += in.text.toStdString(); }
    void clearSearchTerm() override { typed.clear(); }
    std::string typed;
};

// Pairs a page with the list it offers, or with null for a page without one. The list is not owned
// here; it belongs to FakePages. No widget is needed, because FakeView::addPage() does not look at
// the page.
class FakePage final : public shell::MainWindowPage {
public:
    explicit FakePage(FakeList* list) : list_(list) {}
    QWidget* view() override { return nullptr; }
    shell::ContactListPage* contactListController() override { return list_; }

private:
    FakeList* list_;
};

class FakePages final : public shell::MainWindowPageFactory {
public:
    std::unique_ptr<shell::MainWindowPage> makeHome() override { return make(nullptr); }
    std::unique_ptr<shell::MainWindowPage> makeChats() override { return make(nullptr); }
    std::unique_ptr<shell::MainWindowPage> makeContacts() override { return make(&contacts); }
    std::unique_ptr<shell::MainWindowPage> makeGroups() override { return make(&members); }
    // Records the list given to each page, so one comparison of made shows both the order in which
    // the pages were created and which of them have a list.
    std::unique_ptr<shell::MainWindowPage> make(FakeList* list) {
        made.push_back(list);
        return std::make_unique<FakePage>(list);
    }
    FakeList contacts;
    FakeList members;
    std::vector<FakeList*> made;
};

class FakeStatusBar final : public shell::StatusBarView {
public:
    void show(const shell::StatusBarContent& /*content*/) override {}
};

class FakeView final : public shell::MainWindowView {
public:
    [[nodiscard]] QSizeF contentSize() const override { return {320, 500}; }
    shell::StatusBarView& statusBarView() override { return statusBar; }
    [[nodiscard]] double statusBarHeight() const override { return 44; }
    void addPage(int index, shell::MainWindowPage& /*page*/, const QRectF& frame) override {
        added.push_back(index);
        frames[index] = frame;
    }
    void setPageHidden(int index, bool isHidden) override { hidden[index] = isHidden; }
    [[nodiscard]] int segmentCount() const override { return segments; }
    void selectSegment(int index) override { selected = index; }
    void setStateButtonTitle(const QString& title) override { stateTitle = title; }
    void popUpPresenceMenu() override { ++menus; }
    [[nodiscard]] QSizeF notificationButtonSize() const override { return {320, 30}; }
    void setNotificationButtonHidden(bool isHidden) override { buttonHidden = isHidden; }
    void setNotificationButtonEnabled(bool isEnabled) override { buttonEnabled = isEnabled; }
    void animateLayout(const shell::MainWindowLayout& layout, int durationMs) override {
        last = layout;
        duration = durationMs;
    }

    // Returns all pages that are not hidden, so a test expecting a single index also proves that
    // the other three are hidden.
    [[nodiscard]] std::vector<int> visible() const {
        std::vector<int> shown;
        for (int index = 0; index < 4; ++index) {
            if (!hidden[index]) {
                shown.push_back(index);
            }
        }
        return shown;
    }

    FakeStatusBar statusBar;
    std::vector<int> added;
    // Indexed without a bounds check, like hidden below, so the controller may pass only 0 to 3.
    std::array<QRectF, 4> frames;
    std::array<bool, 4> hidden{true, true, true, true};
    int segments = 4;
    // Starts at -1 rather than 0, so a selection that was never made cannot pass for the home
    // page's segment.
    int selected = -1;
    QString stateTitle;
    int menus = 0;
    bool buttonHidden = true;
    bool buttonEnabled = false;
    shell::MainWindowLayout last;
    int duration = -1;
};

class MainWindowControllerTest : public ::testing::Test {
protected:
    // The body runs once all members are built, so controller_ can be used here although it is
    // declared last.
    MainWindowControllerTest() { controller_.createInitialViews(); }
    shelltest::ShellTestSession session_;
    FakeView view_;
    FakePages pages_;
    // Declared after the view and the pages it refers to, so it is built after them and destroyed
    // before them. The pages it was given point to lists inside pages_.
    shell::MainWindowController controller_{view_, pages_};
};

TEST_F(MainWindowControllerTest, BuildsTheStatusBarAndFourPagesAndShowsHome) {
    EXPECT_NE(controller_.statusBarController(), nullptr);
    // The home and chat pages have no list. The contacts and groups pages get one each, which is
    // what the key tests below rely on.
    EXPECT_THAT(pages_.made, ElementsAre(nullptr, nullptr, &pages_.contacts, &pages_.members));
    EXPECT_THAT(view_.added, ElementsAre(0, 1, 2, 3));
    // The pages fill the content above the status bar.
    EXPECT_EQ(view_.frames[0], QRectF(0, 0, 320, 456));
    EXPECT_THAT(view_.visible(), ElementsAre(0));
    EXPECT_EQ(controller_.visiblePage(), 0);
}

// Numbers count from one and indexes from zero, so Ctrl-2 selects index 1. Segments and pages are
// limited separately: with ten segments Ctrl-9 selects segment 8, yet page 1 stays visible because
// there is no page 8.
TEST_F(MainWindowControllerTest, CtrlNumbersSelectPagesAndSegments) {
    controller_.keyDown(key(true, "2"));
    EXPECT_THAT(view_.visible(), ElementsAre(1));
    EXPECT_EQ(view_.selected, 1);

    // Ctrl-9: no such page, and no such segment on a control of four.
    controller_.keyDown(key(true, "9"));
    EXPECT_THAT(view_.visible(), ElementsAre(1));
    EXPECT_EQ(view_.selected, 1);
    // A control of ten segments would select the tenth's neighbour all the same.
    view_.segments = 10;
    controller_.keyDown(key(true, "9"));
    EXPECT_EQ(view_.selected, 8);
    EXPECT_THAT(view_.visible(), ElementsAre(1));

    controller_.segmentedControlClicked(3);
    EXPECT_THAT(view_.visible(), ElementsAre(3));
}

TEST_F(MainWindowControllerTest, ShowingAPageFromOutsideSelectsItsSegment) {
    // Another window (the notification centre) moves the main window to a page: the
    // highlighted segment is the page's, as after a click on it.
    struct Case {
        void (shell::MainWindowController::*show)();
        int page;
    };
    // No row repeats the page before it, and the first leaves the home page shown at the start.
    // Each call therefore has to change the page to pass.
    const Case cases[] = {
        {&shell::MainWindowController::showGroups, 3},
        {&shell::MainWindowController::showHome, 0},
        {&shell::MainWindowController::showChats, 1},
        {&shell::MainWindowController::showContacts, 2},
        {&shell::MainWindowController::showHome, 0},
    };
    for (const Case& row : cases) {
        (controller_.*row.show)();
        EXPECT_EQ(view_.selected, row.page);
        EXPECT_THAT(view_.visible(), ElementsAre(row.page));
        EXPECT_EQ(controller_.visiblePage(), row.page);
    }
}

TEST_F(MainWindowControllerTest, KeysAndEscapeReachTheVisibleList) {
    // The home page is visible and has no list, so the key must not end up in the contacts, nor
    // may clearing the search there do any harm.
    controller_.keyDown(key(false, "a"));
    controller_.clearSearchTermForActiveController();
    EXPECT_TRUE(pages_.contacts.typed.empty());

    controller_.showContacts();
    controller_.keyDown(key(false, "a"));
    controller_.keyDown(key(false, "l"));
    EXPECT_EQ(pages_.contacts.typed, "al");
    controller_.clearSearchTermForActiveController();
    EXPECT_TRUE(pages_.contacts.typed.empty());

    controller_.showGroups();
    controller_.keyDown(key(false, "b"));
    // The same kind of key now lands in the other list, which shows that the target follows the
    // visible page and is not fixed when the pages are created.
    EXPECT_EQ(pages_.members.typed, "b");
    EXPECT_TRUE(pages_.contacts.typed.empty());
    controller_.clearSearchTermForActiveController();
    EXPECT_TRUE(pages_.members.typed.empty());

    // Escape on the home page changes nothing.
    pages_.members.typed = "kept";
    controller_.showHome();
    controller_.clearSearchTermForActiveController();
    EXPECT_EQ(pages_.members.typed, "kept");
}

TEST_F(MainWindowControllerTest, TheStateButtonShowsTheOwnStatus) {
    EXPECT_EQ(view_.stateTitle, QStringLiteral("Offline \u25BE"));
    ServiceHandle* mine = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    // Names the online status, the one field filled in below.
    record.uFlags = VX_SERVICEDATA::kOnlineStatus;
    record.nOnlineStatus = 2;
    api::VX_UpdateService(mine, &record);
    api::VX_ReleaseService(mine);
    // No method of the controller was called in between: the title follows the change of the
    // account by itself.
    EXPECT_EQ(view_.stateTitle, QStringLiteral("Away \u25BE"));
    controller_.onStateButton();
    EXPECT_EQ(view_.menus, 1);
}

// Works through the layout in both directions with the fixed sizes of FakeView. Shown, the button
// takes its height from the pages: 500 - 44 - 30 = 426. Its lower edge, 426 + 30 = 456, meets the
// top of the status bar.
TEST_F(MainWindowControllerTest, TheNotificationButtonSlidesInAboveTheStatusBar) {
    int opened = 0;
    controller_.setNotificationsOpener([&opened] { ++opened; });
    controller_.showNotificationButtonAnimated(false);
    EXPECT_FALSE(view_.buttonHidden);
    EXPECT_TRUE(view_.buttonEnabled);
    EXPECT_EQ(view_.duration, shell::MainWindowController::kToggleDurationMs);
    // Content 500 high, status bar 44, button 30.
    EXPECT_EQ(view_.last.pages, QRectF(0, 0, 320, 426));
    EXPECT_EQ(view_.last.notificationButton, QRectF(0, 426, 320, 30));
    controller_.notificationButtonClicked();
    EXPECT_EQ(opened, 1);

    controller_.hideNotificationButtonAnimated(true);
    EXPECT_TRUE(view_.buttonHidden);
    EXPECT_FALSE(view_.buttonEnabled);
    // Hiding gives the button's 30 back to the pages, from 426 to 456.
    EXPECT_EQ(view_.last.pages, QRectF(0, 0, 320, 456));
    // Behind the status bar.
    EXPECT_EQ(view_.last.notificationButton, QRectF(0, 456, 320, 30));
}

} // namespace
