#pragma once

#include "ui/quorvane/shell/ShellWindows.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace shell {

// The window of a stand-in: a small window with its title and a note that it arrives in a
// later version. Deleted with its controller.
class StandInWindowView final {
public:
    explicit StandInWindowView(const QString& title);
    ~StandInWindowView();
    StandInWindowView(const StandInWindowView&) = delete;
    StandInWindowView& operator=(const StandInWindowView&) = delete;

    void show();
    [[nodiscard]] QWidget* window() const { return window_; }

private:
    QPointer<QWidget> window_;
};

// Stand-in for a secondary window that a later version builds, behind the interface the
// application delegate uses.
template <class Interface>
class StandInWindow : public Interface {
public:
    explicit StandInWindow(const QString& title) : view_(title) {}
    [[nodiscard]] const void* windowHandle() const override { return view_.window(); }
    void showWindow() override { view_.show(); }

private:
    StandInWindowView view_;
};

class StandInServiceEditWindow final : public StandInWindow<ServiceEditWindow> {
public:
    using StandInWindow::StandInWindow;
    void setService(ServiceHandle* /*service*/) override {}
};

class StandInContactDiscoveryWindow final : public StandInWindow<ContactDiscoveryWindow> {
public:
    using StandInWindow::StandInWindow;
    void showSearchTab() override {}
    void showAddContactTab() override {}
};

class StandInGroupDetailWindow final : public StandInWindow<GroupDetailWindow> {
public:
    using StandInWindow::StandInWindow;
    void setGroupWithHandle(Q::Group* /*group*/) override {}
};

// Makes stand-ins for every secondary window.
class StandInWindowFactory : public ShellWindowFactory {
public:
    std::unique_ptr<ShellWindow> makeSettingsWindow() override;
    std::unique_ptr<ServiceEditWindow> makeServiceEditWindow() override;
    std::unique_ptr<ServiceEditWindow> makeServiceEditWindowForPrimaryService() override;
    std::unique_ptr<ContactDiscoveryWindow> makeContactDiscoveryWindow() override;
    std::unique_ptr<ShellWindow> makeGroupDiscoveryWindow() override;
    std::unique_ptr<ShellWindow> makeJoinGroupWindow() override;
    std::unique_ptr<ShellWindow> makeCreateGroupWindow() override;
    std::unique_ptr<ShellWindow> makeStoreWindow() override;
    std::unique_ptr<ShellWindow> makeNotificationsWindow() override;
    std::unique_ptr<ShellWindow> makeLocationWindow() override;
    std::unique_ptr<GroupDetailWindow> makeGroupDetailWindow() override;
};

} // namespace shell
