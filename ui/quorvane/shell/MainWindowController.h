#pragma once

#include "ui/quorvane/shell/KeyRouting.h"
#include "ui/quorvane/shell/MainWindowLayout.h"

#include "core/api/ScopedSubscription.h"

#include <array>
#include <functional>
#include <memory>

namespace shell {

class MainWindowPage;
class MainWindowPageFactory;
class MainWindowView;
class StatusBarController;

// The main window: four pages of which one is visible (home, conversations, contacts,
// groups), chosen with the segmented control or Ctrl-1 to Ctrl-4; a state button with the
// presence menu; a notification button that slides in above the status bar. Decides what
// the window shows; the window draws it.
class MainWindowController final {
public:
    // Subscribes to the user's own account: each change updates the state button.
    MainWindowController(MainWindowView& view, MainWindowPageFactory& pages);
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    // Once, at start-up: the status bar, then the four pages in order, then the home page.
    void createInitialViews();

    // As a click on the page's segment: the selected segment follows the page.
    void showHome() { showPageWithIndex(kHomePage); }
    void showChats() { showPageWithIndex(kChatsPage); }
    void showContacts() { showPageWithIndex(kContactsPage); }
    void showGroups() { showPageWithIndex(kGroupsPage); }
    void hideAll();

    // Selects the segment when the control has it, then shows the page when there is one.
    void showPageWithIndex(int index);
    void segmentedControlClicked(int selectedSegment) { showPageWithIndex(selectedSegment); }
    void onStateButton();
    void updateButtons();
    void keyDown(const KeyInput& key);
    // Escape in the main window.
    void clearSearchTermForActiveController();

    // Asks the application for the notification centre.
    void notificationButtonClicked();
    void setNotificationsOpener(std::function<void()> open) {
        openNotifications_ = std::move(open);
    }
    void showNotificationButtonAnimated(bool animated);
    void hideNotificationButtonAnimated(bool animated);
    // Always animated, whatever the flag says.
    void toggleNotificationButton(bool show, bool animated);
    // Lays the pages out again for the current size (the window was resized).
    void relayout();

    // The visible page, or -1 when none is.
    [[nodiscard]] int visiblePage() const { return visiblePage_; }
    [[nodiscard]] bool notificationButtonShown() const { return notificationShown_; }
    [[nodiscard]] MainWindowPage* page(int index) const;
    [[nodiscard]] StatusBarController* statusBarController() const { return statusBar_.get(); }

    static constexpr int kToggleDurationMs = 200;

private:
    void showPage(int index);
    [[nodiscard]] MainWindowLayout layout(bool showButton) const;

    MainWindowView& view_;
    MainWindowPageFactory& pageFactory_;
    std::unique_ptr<StatusBarController> statusBar_;
    std::array<std::unique_ptr<MainWindowPage>, kPageCount> pages_;
    int visiblePage_ = -1;
    bool notificationShown_ = false;
    std::function<void()> openNotifications_;
    api::ScopedSubscription serviceSubscription_;
};

} // namespace shell
