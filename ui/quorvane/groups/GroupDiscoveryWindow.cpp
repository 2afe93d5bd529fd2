#include "ui/quorvane/groups/GroupDiscoveryWindow.h"

#include "ui/quorvane/groups/GroupDiscoveryController.h"
#include "ui/quorvane/groups/GroupDiscoveryWidget.h"

#include <utility>

namespace groups {

GroupDiscoveryWindow::GroupDiscoveryWindow(ui::AlertPresenter& alerts, ui::WebApiClient& api,
                                           LanguageSource profileLanguage,
                                           PropertiesAction properties)
    : properties_(std::move(properties)), controller_(std::make_unique<GroupDiscoveryController>(
                                              alerts, api, std::move(profileLanguage))) {}

GroupDiscoveryWindow::~GroupDiscoveryWindow() {
    // The controller lets go of the groups shown, its outline and its search before the widget
    // goes; an answer that comes later reaches nobody.
    controller_->setView(nullptr);
    controller_.reset();
    view_.reset();
}

void GroupDiscoveryWindow::showWindow() {
    if (view_ == nullptr) {
        view_ = std::make_unique<GroupDiscoveryWidget>(*controller_, properties_);
        controller_->setView(view_.get());
    }
    view_->show();
    controller_->windowDidLoad();
    view_->raise();
    view_->activateWindow();
}

const void* GroupDiscoveryWindow::windowHandle() const {
    return view_ != nullptr ? static_cast<const QWidget*>(view_.get()) : nullptr;
}

} // namespace groups
