/*
 * Passes a chat's join requests to a group join helper and, as that helper's delegate, supplies
 * the window, its title and the sheets. A password entered in the sheet comes back through
 * joinWithPassword, which hands it to the helper and starts the join again. The group name is set
 * separately, so setGroupName belongs before joinGroup.
 */
#include "ui/quorvane/chat/ChatGroupJoin.h"

#include "support/logging/VxLog.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QWidget>

#include <utility>

namespace chat {

ChatGroupJoin::ChatGroupJoin(ui::AlertPresenter& alerts, std::function<const void*()> window)
    : window_(std::move(window)), helper_(alerts) {
    helper_.setDelegate(this);
}

ChatGroupJoin::~ChatGroupJoin() {
    // Whatever the server answers later reaches nobody.
    helper_.setDelegate(nullptr);
    // The QPointer is null if the sheet was never made or was already deleted along with the chat
    // window, so no sheet is deleted twice.
    if (password_ != nullptr) {
        password_->setDelegate(nullptr);
        delete password_.data();
    }
    if (progress_ != nullptr) {
        delete progress_.data();
    }
}

void ChatGroupJoin::setGroupName(const QString& name) {
    helper_.setGroupName(name.toStdString());
}

void ChatGroupJoin::joinGroup() {
    helper_.joinGroup();
}

const void* ChatGroupJoin::window() const {
    return window_ ? window_() : nullptr;
}

QString ChatGroupJoin::windowTitle() const {
    // The callback's pointer must come from a QWidget*, because a cast back from void neither
    // checks nor adjusts it.
    const auto* const widget = static_cast<const QWidget*>(window());
    return widget != nullptr ? widget->windowTitle() : QString();
}

groups::GroupPasswordSheet& ChatGroupJoin::passwordWindowController() {
    // Also true once an earlier sheet has been deleted with its window; the replacement needs its
    // delegate set anew.
    if (password_ == nullptr) {
        password_ = new groups::VXGroupPasswordWindowController();
        password_->setDelegate(this);
    }
    return *password_;
}

groups::ModalSheet& ChatGroupJoin::progressWindowController() {
    if (progress_ == nullptr) {
        progress_ = new groups::VXProgressWindowController();
    }
    return *progress_;
}

void ChatGroupJoin::groupJoinHelperDidJoinGroupWithId(groups::GroupJoinHelper& /*helper*/,
                                                      std::int64_t groupId) {
    VX_LOG(logging::kLogInfo, "Joined the group %lld from a chat", static_cast<long long>(groupId));
}

void ChatGroupJoin::joinWithPassword(const QString& password,
                                     groups::GroupPasswordSheet& /*sheet*/) {
    helper_.setPassword(password.toStdString());
    helper_.joinGroup();
}

} // namespace chat
