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
    view_->setEnabledChecked(plugin_.getMode() != kModeDisabled);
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
    plugin_.setMode(view_->enabledChecked() ? kModeAutomatic : kModeDisabled, true);
    view_->closeWindow();
}

void LocationWindowController::onCancelButton() {
    if (view_ != nullptr) {
        view_->closeWindow();
    }
}

} // namespace locationui
