/*
 * Pairs a controller made at once with a widget made only when first needed. The calls that show
 * the window or pick a tab go through load() first, so the controller has its view before it acts
 * on one. Both share one lifetime, and teardown detaches the view before either object is freed.
 */
#include "ui/quorvane/groups/ContactDiscoveryWindow.h"

#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/ContactDiscoveryWidget.h"

#include <utility>

namespace groups {

ContactDiscoveryWindow::ContactDiscoveryWindow(ui::AlertPresenter& alerts,
                                               ContactMenuFactory contactMenu)
    : contactMenu_(std::move(contactMenu)),
      controller_(std::make_unique<ContactDiscoveryController>(alerts)) {}

ContactDiscoveryWindow::~ContactDiscoveryWindow() {
    // The controller lets go of the people shown and of its search before the widget goes;
    // an answer that comes later reaches nobody.
    controller_->setView(nullptr);
    controller_.reset();
    view_.reset();
}

void ContactDiscoveryWindow::load() {
    if (view_ == nullptr) {
        view_ = std::make_unique<ContactDiscoveryWidget>(*controller_, contactMenu_);
        controller_->setView(view_.get());
    }
}

void ContactDiscoveryWindow::showWindow() {
    load();
    view_->show();
    view_->raise();
    view_->activateWindow();
}

void ContactDiscoveryWindow::showSearchTab() {
    load();
    controller_->showSearchTab();
}

void ContactDiscoveryWindow::showAddContactTab() {
    load();
    controller_->showAddContactTab();
}

// The cast fixes the address to the QWidget base; the widget has a second base class, so handles
// are comparable only as QWidget addresses.
const void* ContactDiscoveryWindow::windowHandle() const {
    return view_ != nullptr ? static_cast<const QWidget*>(view_.get()) : nullptr;
}

} // namespace groups
