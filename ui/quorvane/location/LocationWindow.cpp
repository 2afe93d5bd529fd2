/*
 * Owns the controller and the widget, which is created, attached and loaded on the first
 * showWindow().
 */
#include "ui/quorvane/location/LocationWindow.h"

#include "ui/quorvane/location/LocationSettingsWidget.h"
#include "ui/quorvane/location/LocationWindowController.h"

namespace locationui {

LocationWindow::LocationWindow(LocationPluginPort& plugin)
    : controller_(std::make_unique<LocationWindowController>(plugin)) {}

LocationWindow::~LocationWindow() {
    // The controller drops its pointer before the widget goes, and the widget goes before the
    // controller it refers to.
    controller_->setView(nullptr);
    view_.reset();
}

void LocationWindow::showWindow() {
    if (view_ == nullptr) {
        view_ = std::make_unique<LocationSettingsWidget>(*controller_);
        controller_->setView(view_.get());
        controller_->windowDidLoad();
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

const void* LocationWindow::windowHandle() const {
    // Cast first, so the untyped address is that of the QWidget base.
    return view_ != nullptr ? static_cast<const QWidget*>(view_.get()) : nullptr;
}

} // namespace locationui
