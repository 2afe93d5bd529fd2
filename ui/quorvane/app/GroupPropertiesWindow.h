#pragma once

#include "ui/quorvane/groups/GroupDetailWindow.h"
#include "ui/quorvane/shell/ShellWindows.h"

#include <QPointer>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace app {

// The group page as the application delegate keeps it, one per group id: the window of
// groups::GroupDetailWindow, whose statistics name members as the client knows them.
class GroupPropertiesWindow final : public shell::GroupDetailWindow {
public:
    explicit GroupPropertiesWindow(ui::AlertPresenter& alerts);
    ~GroupPropertiesWindow() override;
    GroupPropertiesWindow(const GroupPropertiesWindow&) = delete;
    GroupPropertiesWindow& operator=(const GroupPropertiesWindow&) = delete;

    void setGroupWithHandle(Q::Group* group) override;
    void showWindow() override;
    [[nodiscard]] const void* windowHandle() const override;

    // Null once the window has gone.
    [[nodiscard]] groups::GroupDetailWindow* window() const { return window_; }

private:
    QPointer<groups::GroupDetailWindow> window_;
};

} // namespace app
