#include "ui/quorvane/account/AccountWindow.h"

#include "core/api/ApiServices.h"
#include "platform/appkit/NextTurn.h"
#include "ui/quorvane/account/IdentityPageWidget.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"

namespace account {

AccountWindow::AccountWindow(ui::AlertPresenter& alerts, ServerEntry& servers,
                             FacebookConnectHelper& facebook)
    : alerts_(alerts), identity_([this] { return controller_->hService(); }, cameras_),
      profile_(alerts, webApi_),
      controller_(std::make_unique<ServiceEditController>(
          ServiceEditParts{alerts, servers, identity_, profile_, gettingStarted_, facebook,
                           [](std::function<void()> task) {
                               platform::appkit::performOnNextTurn(std::move(task));
                           }})) {}

AccountWindow::~AccountWindow() {
    controller_->setView(nullptr);
    view_.reset();
    controller_.reset();
}

std::unique_ptr<AccountWindow> AccountWindow::forPrimaryService(ui::AlertPresenter& alerts,
                                                                ServerEntry& servers,
                                                                FacebookConnectHelper& facebook) {
    auto window = std::make_unique<AccountWindow>(alerts, servers, facebook);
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
    view_ = std::make_unique<ServiceEditWindowView>(*controller_, &profile_);
    ServiceEditController* const controller = controller_.get();
    view_->setPage(kIdentityPage,
                   new IdentityPageWidget(identity_, cameras_, alerts_,
                                          [controller] { controller->onIdentitySaveButton(); }));
    controller_->setView(view_.get());
    controller_->awakeFromNib(ServiceEditWindowView::builtPages());
}

} // namespace account
