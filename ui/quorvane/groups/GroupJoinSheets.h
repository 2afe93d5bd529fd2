#pragma once

#include <QString>

namespace groups {

// A window shown as a sheet on another window (modal to that window only).
class ModalSheet {
public:
    virtual ~ModalSheet() = default;
    // `window` is the top-level window the sheet belongs to.
    virtual void beginSheetModalForWindow(const void* window) = 0;
    virtual void endSheet() = 0;

protected:
    ModalSheet() = default;
    ModalSheet(const ModalSheet&) = default;
    ModalSheet& operator=(const ModalSheet&) = default;
};

class GroupPasswordSheet;

// Who hears the password sheet's buttons.
class GroupPasswordSheetDelegate {
public:
    virtual ~GroupPasswordSheetDelegate() = default;
    // Join was pressed; the sheet has ended.
    virtual void joinWithPassword(const QString& password, GroupPasswordSheet& sheet) = 0;
    // Cancel was pressed; the sheet has ended.
    virtual void groupPasswordWindowControllerCancelled(GroupPasswordSheet& /*sheet*/) {}

protected:
    GroupPasswordSheetDelegate() = default;
    GroupPasswordSheetDelegate(const GroupPasswordSheetDelegate&) = default;
    GroupPasswordSheetDelegate& operator=(const GroupPasswordSheetDelegate&) = default;
};

// The sheet that asks for a group's password; it begins with an empty field.
class GroupPasswordSheet : public ModalSheet {
public:
    // Not owned; null: nobody hears the buttons.
    virtual void setDelegate(GroupPasswordSheetDelegate* delegate) = 0;
    [[nodiscard]] virtual GroupPasswordSheetDelegate* delegate() const = 0;
    [[nodiscard]] virtual QString password() const = 0;
};

// The password and progress sheet of a join window that is not there (yet or any more):
// nothing is shown and nobody is told.
class NoSheet final : public GroupPasswordSheet {
public:
    void beginSheetModalForWindow(const void* /*window*/) override {}
    void endSheet() override {}
    void setDelegate(GroupPasswordSheetDelegate* /*delegate*/) override {}
    [[nodiscard]] GroupPasswordSheetDelegate* delegate() const override { return nullptr; }
    [[nodiscard]] QString password() const override { return {}; }
};

inline NoSheet& noSheet() {
    static NoSheet sheet;
    return sheet;
}

} // namespace groups
