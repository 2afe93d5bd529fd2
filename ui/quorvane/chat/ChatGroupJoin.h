#pragma once

#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/groups/GroupJoinHelper.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {
class VXGroupPasswordWindowController;
class VXProgressWindowController;
} // namespace groups

namespace chat {

// Joining a group that a chat names (a group link or an advert in the chat log): the group
// join helper with its progress and password sheets on the chat window, made when first
// needed. The joined group's arrival is only logged; its chat is not opened from here.
class ChatGroupJoin final : public chatlog::JoinHelper,
                            public groups::GroupJoinHelperDelegate,
                            public groups::GroupPasswordSheetDelegate {
public:
    // `window` gives the chat window's top-level QWidget (null while it has none).
    ChatGroupJoin(ui::AlertPresenter& alerts, std::function<const void*()> window);
    ~ChatGroupJoin() override;
    ChatGroupJoin(const ChatGroupJoin&) = delete;
    ChatGroupJoin& operator=(const ChatGroupJoin&) = delete;

    // chatlog::JoinHelper.
    void setGroupName(const QString& name) override;
    void joinGroup() override;

    // groups::GroupJoinHelperDelegate.
    [[nodiscard]] const void* window() const override;
    [[nodiscard]] QString windowTitle() const override;
    groups::GroupPasswordSheet& passwordWindowController() override;
    groups::ModalSheet& progressWindowController() override;
    void groupJoinHelperDidJoinGroupWithId(groups::GroupJoinHelper& helper,
                                           std::int64_t groupId) override;

    // groups::GroupPasswordSheetDelegate.
    void joinWithPassword(const QString& password, groups::GroupPasswordSheet& sheet) override;

    [[nodiscard]] groups::GroupJoinHelper& helper() { return helper_; }

private:
    std::function<const void*()> window_;
    groups::GroupJoinHelper helper_;
    // The sheets become children of the chat window when shown; they may go with it.
    QPointer<groups::VXGroupPasswordWindowController> password_;
    QPointer<groups::VXProgressWindowController> progress_;
};

} // namespace chat
