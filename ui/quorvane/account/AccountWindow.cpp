/*
 * Puts the account window together and takes it apart. The controllers exist from construction,
 * while the Qt view and the first-run pages are made at the first showWindow. Callbacks handed to
 * the controllers capture the window and look up controller_ and view_ when they run, so they may
 * be created before either exists. Construction follows the member order in the header, and the
 * destructor undoes it by hand.
 */
#include "ui/quorvane/account/AccountWindow.h"

#include "core/api/ApiServices.h"
#include "platform/appkit/NextTurn.h"
#include "ui/quorvane/account/FirstRunPagesView.h"
#include "ui/quorvane/account/FirstRunProfileAdapter.h"
#include "ui/quorvane/account/GettingStartedPage.h"
#include "ui/quorvane/account/IdentityPageWidget.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"
#include "ui/quorvane/account/SuggestedGroupsPage.h"

namespace account {

// The identity page's callback names controller_, which is built last here, so it must not run
// during construction. languages_ and gettingStarted_ are declared before their users because
// references to them are passed on.
AccountWindow::AccountWindow(ui::AlertPresenter& alerts, ServerEntry& servers,
                             FacebookConnectHelper& facebook)
    : alerts_(alerts), identity_([this] { return controller_->hService(); }, cameras_),
      profile_(alerts, webApi_),
      gettingStarted_(std::make_unique<GettingStartedController>(firstRunParts(alerts))),
      controller_(std::make_unique<ServiceEditController>(
          ServiceEditParts{alerts, servers, identity_, profile_, *gettingStarted_, facebook,
                           [](std::function<void()> task) {
                               platform::appkit::performOnNextTurn(std::move(task));
                           }})) {}

// Each step removes a user before what it uses. The controller first forgets the view; the
// first-run view then detaches from gettingStarted_, which must still be alive; the window goes
// before the controller its save button calls; and gettingStarted_ goes last, since controller_
// was given a reference to it.
AccountWindow::~AccountWindow() {
    controller_->setView(nullptr);
    firstRunPages_.reset();
    view_.reset();
    controller_.reset();
    gettingStarted_.reset();
}

GettingStartedParts AccountWindow::firstRunParts(ui::AlertPresenter& alerts) {
    GettingStartedParts parts{alerts, languages_, {}, {}, {}, {}, {}, {}};
    parts.newProfile = [] { return std::make_unique<FirstRunProfileAdapter>(); };
    parts.selectPage = [this](int page) { controller_->selectTab(page); };
    // Closed rather than hidden: the program then lets go of the wizard, and the next account
    // window is the editor of the account just made.
    parts.orderWindowOut = [this] {
        if (view_ != nullptr) {
            view_->closeWindow();
        }
    };
    parts.sheetWindow = [this] { return windowHandle(); };
    parts.windowTitle = [this] { return view_ != nullptr ? view_->windowTitle() : QString(); };
    parts.showGroupProperties = [this](Q::Group* group) {
        if (showGroupProperties_) {
            showGroupProperties_(group);
        }
    };
    return parts;
}

std::unique_ptr<AccountWindow> AccountWindow::forPrimaryService(ui::AlertPresenter& alerts,
                                                                ServerEntry& servers,
                                                                FacebookConnectHelper& facebook) {
    auto window = std::make_unique<AccountWindow>(alerts, servers, facebook);
    // The handle is released after setService, so it stays held while the controller receives it.
    ServiceHandle* const own = api::VX_GetMyService();
    window->setService(own);
    api::VX_ReleaseService(own);
    return window;
}

void AccountWindow::showWindow() {
    loadWindow();
    view_->show();
    view_->raise();
    view_->activateWindow();
}

// False for a window not loaded yet, so an owner that asks between creation and showWindow keeps
// it.
bool AccountWindow::finishedAfterClosing() const {
    return view_ != nullptr && !view_->isVisible() && !controller_->followingSignIn();
}

const void* AccountWindow::windowHandle() const {
    return view_ != nullptr ? view_->windowHandle() : nullptr;
}

void AccountWindow::loadWindow() {
    if (view_ != nullptr) {
        return;
    }
    view_ = std::make_unique<ServiceEditWindowView>(*controller_, profile_);
    ServiceEditController* const controller = controller_.get();
    view_->setPage(kIdentityPage,
                   new IdentityPageWidget(identity_, cameras_, alerts_,
                                          [controller] { controller->onIdentitySaveButton(); }));
    firstRunPages_ =
        std::make_unique<FirstRunPagesView>(*gettingStarted_, view_.get(), view_.get());
    view_->setPage(kGettingStartedPage, &firstRunPages_->gettingStartedPage());
    view_->setPage(kSuggestedGroupsPage, &firstRunPages_->suggestedGroupsPage());
    controller_->setView(view_.get());
    controller_->awakeFromNib(ServiceEditWindowView::builtPages());
}

} // namespace account
