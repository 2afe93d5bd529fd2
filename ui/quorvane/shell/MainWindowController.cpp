/*
 * Keeps which page is visible and whether the notification button is shown, and turns clicks,
 * keys, resizes and account changes into calls on the view. Choosing a page goes through
 * showPageWithIndex, so the segment and the page stay in step. Layouts are not stored but computed
 * from the view's current sizes. The pages exist only after createInitialViews, while the state
 * button has its title from construction on.
 */
#include "ui/quorvane/shell/MainWindowController.h"

#include "ui/quorvane/shell/MainWindowPages.h"
#include "ui/quorvane/shell/MainWindowView.h"
#include "ui/quorvane/shell/StatusBarController.h"

#include "core/api/ApiServices.h"
#include "ui/common/QuorvaneLocalization.h"

namespace shell {

MainWindowController::MainWindowController(MainWindowView& view, MainWindowPageFactory& pages)
    : view_(view), pageFactory_(pages) {
    ServiceHandle* const mine = api::VX_GetMyService();
    // The callback captures this. The subscription is the last member declared, so it is destroyed
    // before the state that the callback uses.
    serviceSubscription_ = api::ScopedSubscription::Service(mine, [this] { updateButtons(); });
    api::VX_ReleaseService(mine);
    updateButtons();
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::createInitialViews() {
    // The status bar controller doubles as the mark that the views have been made, so a second
    // call does nothing.
    if (statusBar_ != nullptr) {
        return;
    }
    statusBar_ = std::make_unique<StatusBarController>(view_.statusBarView());
    const QRectF frame = layout(notificationShown_).pages;
    pages_[kHomePage] = pageFactory_.makeHome();
    pages_[kChatsPage] = pageFactory_.makeChats();
    pages_[kContactsPage] = pageFactory_.makeContacts();
    pages_[kGroupsPage] = pageFactory_.makeGroups();
    for (int index = 0; index < kPageCount; ++index) {
        if (pages_[index] != nullptr) {
            view_.addPage(index, *pages_[index], frame);
        }
    }
    // addPage shows each view it takes, so this must come last: it hides them all and then brings
    // up the home page.
    showHome();
}

MainWindowPage* MainWindowController::page(int index) const {
    return index >= 0 && index < kPageCount ? pages_[index].get() : nullptr;
}

void MainWindowController::hideAll() {
    for (int index = 0; index < kPageCount; ++index) {
        view_.setPageHidden(index, true);
    }
    visiblePage_ = -1;
}

void MainWindowController::showPage(int index) {
    // hideAll also sets visiblePage_ to -1, so the new index has to be stored after it.
    hideAll();
    view_.setPageHidden(index, false);
    visiblePage_ = index;
}

void MainWindowController::showPageWithIndex(int index) {
    // The segment and the page are checked separately. Ctrl+7 gives index 6, which fails both
    // tests and leaves the current page up.
    if (index >= 0 && index < view_.segmentCount()) {
        view_.selectSegment(index);
    }
    if (index >= 0 && index < kPageCount) {
        showPage(index);
    }
}

void MainWindowController::onStateButton() {
    view_.popUpPresenceMenu();
}

void MainWindowController::updateButtons() {
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(mine, &record);
    api::VX_ReleaseService(mine);
    view_.setStateButtonTitle(
        ui::QuorvaneLocalization::stringForOnlineStatus(record.nOnlineStatus) +
        QStringLiteral(" \u25BE"));
}

void MainWindowController::keyDown(const KeyInput& key) {
    const KeyRoute route = routeKey(key, visiblePage_);
    ContactListPage* list = nullptr;
    switch (route.target) {
    case KeyRoute::Target::ShowPage:
        showPageWithIndex(route.page);
        return;
    case KeyRoute::Target::ContactList:
    case KeyRoute::Target::GroupContactList:
        // The route was worked out from the same visiblePage_, so both list targets can be served
        // by asking the visible page for its list.
        if (MainWindowPage* visible = page(visiblePage_)) {
            list = visible->contactListController();
        }
        break;
    case KeyRoute::Target::Drop:
        return;
    }
    if (list != nullptr) {
        list->keyDown(key);
    }
}

void MainWindowController::clearSearchTermForActiveController() {
    // These are the two pages whose keys routeKey sends to a list.
    if (visiblePage_ != kContactsPage && visiblePage_ != kGroupsPage) {
        return;
    }
    if (MainWindowPage* visible = page(visiblePage_)) {
        if (ContactListPage* list = visible->contactListController()) {
            list->clearSearchTerm();
        }
    }
}

void MainWindowController::notificationButtonClicked() {
    if (openNotifications_) {
        openNotifications_();
    }
}

void MainWindowController::showNotificationButtonAnimated(bool animated) {
    // toggleNotificationButton does not unhide the button, so it must be made visible here before
    // it slides in.
    view_.setNotificationButtonHidden(false);
    toggleNotificationButton(true, animated);
}

void MainWindowController::hideNotificationButtonAnimated(bool animated) {
    toggleNotificationButton(false, animated);
}

MainWindowLayout MainWindowController::layout(bool showButton) const {
    return MainWindowLayout::compute(view_.contentSize(), view_.statusBarHeight(),
                                     view_.notificationButtonSize(), showButton);
}

void MainWindowController::toggleNotificationButton(bool show, bool /*animated*/) {
    notificationShown_ = show;
    const MainWindowLayout next = layout(show);
    view_.setNotificationButtonEnabled(next.buttonEnabled);
    // On hiding, the button disappears before the animation starts, and the slide is seen on the
    // pages that grow into its place.
    if (next.buttonHidden) {
        view_.setNotificationButtonHidden(true);
    }
    view_.animateLayout(next, kToggleDurationMs);
}

void MainWindowController::relayout() {
    // Duration 0 makes the pages follow each resize at once instead of trailing behind it.
    view_.animateLayout(layout(notificationShown_), 0);
}

} // namespace shell
