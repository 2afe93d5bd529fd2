#include "ui/quorvane/groups/JoinGroupWindow.h"

#include "ui/quorvane/groups/JoinGroupWindowController.h"
#include "ui/quorvane/groups/JoinGroupWindowWidget.h"

namespace groups {

JoinGroupWindow::JoinGroupWindow(ui::AlertPresenter& alerts)
    : controller_(std::make_unique<JoinGroupWindowController>(alerts)) {}

JoinGroupWindow::~JoinGroupWindow() {
    // The controller lets go of its helper and sheets before the widget that holds them goes;
    // an answer that comes later reaches nobody.
    controller_.reset();
    view_.reset();
}

void JoinGroupWindow::showWindow() {
    if (view_ == nullptr) {
        view_ = std::make_unique<JoinGroupWindowWidget>(*controller_);
        controller_->setView(view_.get());
        controller_->windowDidLoad();
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

const void* JoinGroupWindow::windowHandle() const {
    return view_ != nullptr ? static_cast<const QWidget*>(view_.get()) : nullptr;
}

} // namespace groups
