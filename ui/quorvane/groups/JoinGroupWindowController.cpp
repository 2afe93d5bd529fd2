/*
 * Stands between the window's name field, the join helper and the two sheets. A button press hands
 * the cleaned name to the helper, which comes back to this controller as its delegate for the
 * window, the sheets and the outcome. A password entered in the sheet starts the join again
 * through the same helper.
 */
#include "ui/quorvane/groups/JoinGroupWindowController.h"

#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Group.h"
#include "ui/common/VXString.h"

#include <string>

namespace groups {

JoinGroupWindowController::JoinGroupWindowController(ui::AlertPresenter& alerts)
    : alerts_(alerts) {}

JoinGroupWindowController::~JoinGroupWindowController() {
    // Both delegate links are cut before the members go. The view must still be alive here, since
    // setView may ask it for its password sheet.
    if (joinHelper_ != nullptr) {
        joinHelper_->setDelegate(nullptr);
    }
    setView(nullptr);
}

// The view makes its password sheet on first request, so the flag keeps this from creating one
// just to clear its delegate.
void JoinGroupWindowController::setView(JoinGroupWindowView* view) {
    // The password sheet goes with the window: it must not keep telling this controller.
    if (view_ != nullptr && view != view_ && tellsPasswordSheet_ &&
        view_->passwordSheet().delegate() == this) {
        view_->passwordSheet().setDelegate(nullptr);
    }
    tellsPasswordSheet_ = false;
    view_ = view;
}

void JoinGroupWindowController::windowDidLoad() {
    if (joinHelper_ == nullptr) {
        joinHelper_ = std::make_unique<GroupJoinHelper>(alerts_);
        joinHelper_->setDelegate(this);
    }
}

void JoinGroupWindowController::textDidChange() {
    if (view_ == nullptr) {
        return;
    }
    const QString typed = view_->groupNameText();
    const QString kept = ui::VXString::stringByTruncatingToNumberOfBytes(typed, kMaxGroupNameBytes);
    // Written back only when something was cut, so a change reported by the write itself ends
    // here. 26 letters of two bytes each (52 bytes) become 25.
    if (kept != typed) {
        view_->setGroupNameText(kept);
    }
}

QString JoinGroupWindowController::groupNameToJoin(const QString& typed) {
    // Only the ends are trimmed: " My Group " becomes "my group".
    return typed.trimmed().toLower();
}

void JoinGroupWindowController::joinGroupButtonPressed() {
    // Makes the helper if there is none yet and otherwise does nothing.
    windowDidLoad();
    const QString typed = view_ != nullptr ? view_->groupNameText() : QString();
    joinHelper_->setGroupName(groupNameToJoin(typed).toStdString());
    joinHelper_->joinGroup();
}

void JoinGroupWindowController::cancelButtonPressed() {
    if (view_ != nullptr) {
        view_->close();
    }
}

const void* JoinGroupWindowController::window() const {
    return view_ != nullptr ? view_->window() : nullptr;
}

QString JoinGroupWindowController::windowTitle() const {
    return view_ != nullptr ? view_->windowTitle() : QString();
}

GroupPasswordSheet& JoinGroupWindowController::passwordWindowController() {
    if (view_ == nullptr) {
        return noSheet();
    }
    GroupPasswordSheet& sheet = view_->passwordSheet();
    // Set at each request, so a password typed in the sheet reaches joinWithPassword.
    sheet.setDelegate(this);
    tellsPasswordSheet_ = true;
    return sheet;
}

ModalSheet& JoinGroupWindowController::progressWindowController() {
    return view_ != nullptr ? view_->progressSheet() : noSheet();
}

void JoinGroupWindowController::groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& /*helper*/,
                                                                  std::int64_t groupId) {
    // Only a group the list holds: the chat of a group that has gone again is not made up.
    Q::Group* const group = api::VX_GetGroup(groupId, false);
    if (group == nullptr) {
        return;
    }
    api::call<api::commands::OpenGroupChat>(group);
    // Gives back the reference taken by VX_GetGroup, once the command has been called with the
    // group.
    api::VX_ReleaseGroup(group);
}

void JoinGroupWindowController::successMessageDismissedForGroupJoinHelper(
    GroupJoinHelper& /*helper*/) {
    if (view_ != nullptr) {
        view_->close();
    }
}

void JoinGroupWindowController::joinWithPassword(const QString& password,
                                                 GroupPasswordSheet& /*sheet*/) {
    windowDidLoad();
    // Only the password is set; the name stays the one given at the button press.
    joinHelper_->setPassword(password.toStdString());
    joinHelper_->joinGroup();
}

} // namespace groups
