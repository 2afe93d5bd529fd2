#include "ui/quorvane/location/LocationWindowController.h"

#include "core/api/ApiProfile.h"
#include "core/api/Records.h"
#include "ui/quorvane/location/LocationPluginPort.h"
#include "ui/quorvane/location/LocationPrivacy.h"

namespace locationui {

namespace {

constexpr const char* kCategory = "loc";

} // namespace

void LocationWindowController::windowDidLoad() {
    plugin_.optIn();
    if (view_ == nullptr) {
        return;
    }
    // Offline the plug-in's mode is off whatever the user chose: the box shows the choice.
    loadedOffline_ = !plugin_.isShown();
    loadedChecked_ = (loadedOffline_ ? plugin_.storedMode() : plugin_.getMode()) != kModeDisabled;
    view_->setEnabledChecked(loadedChecked_);
    VX_USERACLDATA access{};
    if (api::VX_GetProfileAccess(kCategory, &access)) {
        view_->selectPrivacyTag(LocationPrivacy::tagForAccess(access));
    }
}

void LocationWindowController::onSaveButton() {
    if (view_ == nullptr) {
        return;
    }
    VX_USERACLDATA access{};
    if (api::VX_GetProfileAccess(kCategory, &access) &&
        LocationPrivacy::applyTag(view_->selectedPrivacyTag(), access)) {
        api::VX_SetProfileAccess(kCategory, &access);
    }
    const bool checked = view_->enabledChecked();
    if (!loadedOffline_) {
        plugin_.setMode(checked ? kModeAutomatic : kModeDisabled, true);
    } else if (checked != loadedChecked_) {
        // Kept for the next connection; the plug-in then goes back to what being offline
        // allows.
        plugin_.setMode(checked ? kModeAutomatic : kModeDisabled, true);
        plugin_.updatePluginState();
    }
    view_->closeWindow();
}

void LocationWindowController::onCancelButton() {
    if (view_ != nullptr) {
        view_->closeWindow();
    }
}

} // namespace locationui
