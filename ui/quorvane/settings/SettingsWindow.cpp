/*
 * Creates the settings window on the first request and brings the same one forward on later
 * requests, with a controller that exists from construction on.
 */
#include "ui/quorvane/settings/SettingsWindow.h"

#include "ui/quorvane/settings/SettingsWindowController.h"
#include "ui/quorvane/settings/SettingsWindowWidget.h"

namespace settings {

SettingsWindow::SettingsWindow(ui::AlertPresenter& alerts)
    : controller_(std::make_unique<SettingsWindowController>(alerts)) {}

SettingsWindow::~SettingsWindow() {
    // The controller holds a plain pointer to the view, so it is unset before the view goes.
    controller_->setView(nullptr);
    view_.reset();
}

void SettingsWindow::showWindow() {
    if (view_ == nullptr) {
        view_ = std::make_unique<SettingsWindowWidget>(*controller_);
        // The view must be set before awakeFromNib(), which shows the loaded form only if there is
        // a view.
        controller_->setView(view_.get());
        controller_->awakeFromNib();
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

const void* SettingsWindow::windowHandle() const {
    return view_ != nullptr ? view_->windowHandle() : nullptr;
}

} // namespace settings
