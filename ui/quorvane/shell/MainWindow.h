#pragma once

#include "ui/quorvane/shell/MainWindowView.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <utility>

class QButtonGroup;
class QPushButton;
class QToolButton;

namespace shell {

class MainWindowController;
class PresenceMenuFactory;
class StatusBarWidget;

// The main window's view: a tool bar with the state button and the segmented control of the
// four pages, and below it the pages, the notification button and the status bar. Keys that
// reach the window go to its controller; Escape clears the active list's search term.
class MainWindow final : public QMainWindow, public MainWindowView {
public:
    explicit MainWindow(PresenceMenuFactory& presenceMenus, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The controller that hears the window's input; it must outlive the window or be unset.
    void setController(MainWindowController* controller) { controller_ = controller; }
    // Asked when the window is to close (Ctrl+W, the title bar's button, a quit): false keeps
    // it. None: it always closes.
    void setShouldClose(std::function<bool()> shouldClose) {
        shouldClose_ = std::move(shouldClose);
    }

    [[nodiscard]] QSizeF contentSize() const override;
    StatusBarView& statusBarView() override;
    [[nodiscard]] double statusBarHeight() const override;
    void addPage(int index, MainWindowPage& page, const QRectF& frame) override;
    void setPageHidden(int index, bool hidden) override;
    [[nodiscard]] int segmentCount() const override;
    void selectSegment(int index) override;
    void setStateButtonTitle(const QString& title) override;
    void popUpPresenceMenu() override;
    [[nodiscard]] QSizeF notificationButtonSize() const override;
    void setNotificationButtonHidden(bool hidden) override;
    void setNotificationButtonEnabled(bool enabled) override;
    void animateLayout(const MainWindowLayout& layout, int durationMs) override;

    [[nodiscard]] StatusBarWidget* statusBar() const { return statusBar_; }
    [[nodiscard]] QToolButton* stateButton() const { return stateButton_; }
    [[nodiscard]] QPushButton* notificationButton() const { return notificationButton_; }
    [[nodiscard]] QWidget* pageView(int index) const;
    [[nodiscard]] int selectedSegment() const;

    static constexpr int kNotificationButtonHeight = 30;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeStatusBar();

    PresenceMenuFactory& presenceMenus_;
    MainWindowController* controller_ = nullptr;
    std::function<bool()> shouldClose_;
    QWidget* content_ = nullptr;
    StatusBarWidget* statusBar_ = nullptr;
    QToolButton* stateButton_ = nullptr;
    QButtonGroup* segments_ = nullptr;
    QPushButton* notificationButton_ = nullptr;
    std::array<QPointer<QWidget>, 4> pages_;
};

} // namespace shell
