#pragma once

#include "ui/quorvane/groups/GroupJoinHelper.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

// What the "JoinGroup" window shows: the name field, its two sheets and the window itself.
class JoinGroupWindowView {
public:
    virtual ~JoinGroupWindowView() = default;

    // The top-level window that the sheets and messages belong to.
    [[nodiscard]] virtual const void* window() const = 0;
    [[nodiscard]] virtual QString windowTitle() const = 0;
    [[nodiscard]] virtual QString groupNameText() const = 0;
    virtual void setGroupNameText(const QString& text) = 0;
    // Each made on its first request and kept with the window.
    virtual GroupPasswordSheet& passwordSheet() = 0;
    virtual ModalSheet& progressSheet() = 0;
    virtual void close() = 0;

protected:
    JoinGroupWindowView() = default;
    JoinGroupWindowView(const JoinGroupWindowView&) = default;
    JoinGroupWindowView& operator=(const JoinGroupWindowView&) = default;
};

// The window in which the user joins a group by typing its name: the name is cut to 50 bytes
// as it is typed, sent trimmed and in lower case, and the joined group's chat opens when the
// group reaches the list. Main thread only.
class JoinGroupWindowController final : public GroupJoinHelperDelegate,
                                        public GroupPasswordSheetDelegate {
public:
    explicit JoinGroupWindowController(ui::AlertPresenter& alerts);
    ~JoinGroupWindowController() override;
    JoinGroupWindowController(const JoinGroupWindowController&) = delete;
    JoinGroupWindowController& operator=(const JoinGroupWindowController&) = delete;

    // Not owned; null when the window goes.
    void setView(JoinGroupWindowView* view);
    // Makes the join helper, with this window as its delegate.
    void windowDidLoad();

    // The name field changed: it keeps at most 50 bytes of UTF-8.
    void textDidChange();
    void joinGroupButtonPressed();
    void cancelButtonPressed();

    // The typed name as it is sent: without surrounding white space, in lower case.
    [[nodiscard]] static QString groupNameToJoin(const QString& typed);

    [[nodiscard]] GroupJoinHelper* joinHelper() const { return joinHelper_.get(); }

    // GroupJoinHelperDelegate.
    [[nodiscard]] const void* window() const override;
    [[nodiscard]] QString windowTitle() const override;
    GroupPasswordSheet& passwordWindowController() override;
    ModalSheet& progressWindowController() override;
    void groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& helper, std::int64_t groupId) override;
    void successMessageDismissedForGroupJoinHelper(GroupJoinHelper& helper) override;

    // GroupPasswordSheetDelegate.
    void joinWithPassword(const QString& password, GroupPasswordSheet& sheet) override;

    static constexpr int kMaxGroupNameBytes = 50;

private:
    ui::AlertPresenter& alerts_;
    JoinGroupWindowView* view_ = nullptr;
    // This controller is the delegate of the view's password sheet.
    bool tellsPasswordSheet_ = false;
    std::unique_ptr<GroupJoinHelper> joinHelper_;
};

} // namespace groups
