#include "ui/quorvane/groups/CreateGroupWindow.h"

#include "ui/common/HttpWebApiClient.h"
#include "ui/quorvane/groups/CreateGroupController.h"
#include "ui/quorvane/groups/CreateGroupWidget.h"

namespace groups {

CreateGroupWindow::CreateGroupWindow(ui::AlertPresenter& alerts,
                                     std::unique_ptr<ui::WebApiClient> api)
    : api_(api != nullptr ? std::move(api) : std::make_unique<ui::HttpWebApiClient>()),
      controller_(std::make_unique<CreateGroupController>(alerts, *api_)) {}

CreateGroupWindow::~CreateGroupWindow() {
    // The widget's choosers read the controller's data sources: the widget goes first. An
    // answer that comes after the controller has gone reaches nobody.
    controller_->setView(nullptr);
    view_.reset();
    controller_.reset();
}

void CreateGroupWindow::showWindow() {
    if (view_ == nullptr) {
        view_ = std::make_unique<CreateGroupWidget>(*controller_);
        controller_->setView(view_.get());
        controller_->windowDidLoad();
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

const void* CreateGroupWindow::windowHandle() const {
    return view_ != nullptr ? static_cast<const QWidget*>(view_.get()) : nullptr;
}

} // namespace groups
