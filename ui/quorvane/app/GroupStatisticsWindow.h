#pragma once

#include "ui/quorvane/shell/ShellWindows.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace groups {
class GroupStatisticsView;
} // namespace groups

namespace app {

// The group page's window until the page itself is built: its statistics tab as the whole
// window, loaded afresh each time the window is shown. Members are named as the client knows
// them.
class GroupStatisticsWindow final : public shell::GroupDetailWindow {
public:
    GroupStatisticsWindow();
    ~GroupStatisticsWindow() override;
    GroupStatisticsWindow(const GroupStatisticsWindow&) = delete;
    GroupStatisticsWindow& operator=(const GroupStatisticsWindow&) = delete;

    void setGroupWithHandle(Q::Group* group) override;
    void showWindow() override;
    [[nodiscard]] const void* windowHandle() const override { return window_; }

    [[nodiscard]] groups::GroupStatisticsView* statisticsView() const { return view_; }

private:
    QPointer<QWidget> window_;
    groups::GroupStatisticsView* view_ = nullptr;
};

} // namespace app
