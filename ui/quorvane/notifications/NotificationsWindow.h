#pragma once

#include "ui/quorvane/notifications/VXNotificationsController.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QWidget;

namespace notifications {

class NotificationsTableModel;

// The default browser for web links, a callable for the group properties window (the
// application delegate's showGroupPropertiesForGroup) and one for the main window's page
// where a waiting thing is answered.
class DesktopLinkActions final : public NotificationLinkActions {
public:
    explicit DesktopLinkActions(std::function<void(Q::Group*)> showGroupProperties,
                                std::function<void(WaitingKind)> showWaiting = {})
        : showGroupProperties_(std::move(showGroupProperties)),
          showWaiting_(std::move(showWaiting)) {}
    void openURL(const QUrl& url) override;
    void showGroupPropertiesForGroup(Q::Group* group) override;
    void showWaiting(WaitingKind kind) override;

private:
    std::function<void(Q::Group*)> showGroupProperties_;
    std::function<void(WaitingKind)> showWaiting_;
};

// The notification centre as the application owns it: one per opening, from the first
// request until its window closes, so that each opening reads the store afresh. The window
// is a table of the notifications, one column without a header, that reads more rows when
// scrolled to its end, a grey text in its place while there are none, and a clear-all button.
// The window handle is the window's QWidget. Main thread only.
class NotificationsWindow final : private NotificationsWindowView {
public:
    // Each argument must outlive the window; the banner is the shared one when null.
    NotificationsWindow(UserNotificationStore& store, NotificationLinkActions& actions,
                        VXNotificationUI* banner = nullptr);
    ~NotificationsWindow() override;
    NotificationsWindow(const NotificationsWindow&) = delete;
    NotificationsWindow& operator=(const NotificationsWindow&) = delete;

    // Builds the window the first time, then brings it forward.
    void showWindow();
    // Null until the window is built.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] VXNotificationsController& controller() { return controller_; }
    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] QTableView* tableView() const { return table_; }
    [[nodiscard]] QPushButton* clearAllButton() const { return clearAll_; }
    [[nodiscard]] QLabel* emptyStateLabel() const { return emptyState_; }

private:
    void load();
    void reloadData() override;
    void rowsAppended(int first, int count) override;
    // Asks for more rows when the table shows its last one.
    void scrolled();
    void noteHeightOfRowChanged(int row) override;
    void close() override;

    VXNotificationsController controller_;
    std::unique_ptr<QWidget> window_;
    NotificationsTableModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* emptyState_ = nullptr;
    QPushButton* clearAll_ = nullptr;
};

} // namespace notifications
