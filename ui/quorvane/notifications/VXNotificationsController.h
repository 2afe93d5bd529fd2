#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/notifications/VXNotificationItem.h"

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

namespace Q {
class Group;
} // namespace Q

namespace notifications {

class UserNotificationStore;
class VXNotificationUI;

// What waits for the user outside the server's notifications; the centre lists it first.
enum class WaitingKind {
    FriendRequests, // "Connection/AwaitingContacts"
    UnreadMessages, // "messages.unread"
};

// Where the centre's links lead: the default browser, the application's group properties
// window, and the main window's page where a waiting thing is answered.
class NotificationLinkActions {
public:
    virtual ~NotificationLinkActions() = default;
    virtual void openURL(const QUrl& url) = 0;
    // The group is a temporary object that lives for the call.
    virtual void showGroupPropertiesForGroup(Q::Group* group) = 0;
    virtual void showWaiting(WaitingKind kind) = 0;

protected:
    NotificationLinkActions() = default;
    NotificationLinkActions(const NotificationLinkActions&) = default;
    NotificationLinkActions& operator=(const NotificationLinkActions&) = default;
};

// What the controller asks of its window.
class NotificationsWindowView {
public:
    virtual ~NotificationsWindowView() = default;
    // The row count and every row's height may have changed, and the table may have become
    // empty or stopped being so: lay the table out again.
    virtual void reloadData() = 0;
    // Rows were added after the last one.
    virtual void rowsAppended(int first, int count) = 0;
    virtual void noteHeightOfRowChanged(int row) = 0;
    virtual void close() = 0;

protected:
    NotificationsWindowView() = default;
    NotificationsWindowView(const NotificationsWindowView&) = default;
    NotificationsWindowView& operator=(const NotificationsWindowView&) = default;
};

// One thing that waits, as the centre lists it above the stored notifications.
struct WaitingRow {
    WaitingKind kind = WaitingKind::FriendRequests;
    NotificationEntry entry;
};

// The rows of the notification centre: what waits first, then the store's notifications,
// newest first, read a page at a time; each row's item is made when first asked for and kept
// until the rows are read again.
class VXNotificationsDataSource final {
public:
    // Rows read at once: a few screens of the window.
    static constexpr int kPageSize = 50;

    // Reads the first page.
    explicit VXNotificationsDataSource(UserNotificationStore& store);

    // The rows listed before the stored notifications; drops the cached items.
    void setWaitingRows(std::vector<WaitingRow> rows);
    [[nodiscard]] int waitingRowCount() const { return static_cast<int>(waiting_.size()); }
    // Null for a row that is not a waiting one.
    [[nodiscard]] const WaitingRow* waitingRow(int row) const;
    [[nodiscard]] int storedRowCount() const { return static_cast<int>(notifications_.size()); }

    // Reads the store again, as many rows as were read before (at least a page), and drops
    // the cached items.
    void reload();
    // Reads the next page after the last row; returns the number of rows added.
    int loadMore();
    // False once a read came back short of what it asked for.
    [[nodiscard]] bool hasMore() const { return hasMore_; }

    [[nodiscard]] int numberOfRows() const { return waitingRowCount() + storedRowCount(); }
    // Null for a row outside the table.
    [[nodiscard]] const VXNotificationItem* objectValueForRow(int row);
    void resetCachedItems() { itemCache_.clear(); }

private:
    UserNotificationStore& store_;
    std::vector<WaitingRow> waiting_;
    std::vector<NotificationEntry> notifications_;
    std::map<int, VXNotificationItem> itemCache_;
    bool hasMore_ = false;
};

// The heights of the rows as their cells were last drawn.
class VXNotificationsDelegate final {
public:
    static constexpr double kMinimumRowHeight = 52;

    // 0 for a negative row; otherwise the cell's drawn height, at least the minimum.
    [[nodiscard]] double heightOfRow(int row) const;
    // True when the row's drawn height changed.
    bool setHeight(int row, double height);
    void resetCachedCells() { cellHeights_.clear(); }

private:
    std::map<int, double> cellHeights_;
};

// The notification centre window: lists what waits (friend requests, unread messages) and
// the stored notifications, follows a row's link on double-click and clears the stored ones
// on request. Decides; the window draws.
class VXNotificationsController final {
public:
    // Each argument must outlive the controller. The banner is the shared one when null.
    VXNotificationsController(UserNotificationStore& store, NotificationLinkActions& actions,
                              VXNotificationUI* banner = nullptr);
    ~VXNotificationsController();
    VXNotificationsController(const VXNotificationsController&) = delete;
    VXNotificationsController& operator=(const VXNotificationsController&) = delete;

    // The window is there: the rows are loaded, and each "notifications/received" reads them
    // again, so that notifications that arrive while the window is open show in it; a change
    // of what waits lists it again.
    void awakeFromNib(NotificationsWindowView& view);

    // Made on first access.
    [[nodiscard]] VXNotificationsDataSource& dataSource();
    [[nodiscard]] VXNotificationsDelegate& delegate() { return delegate_; }

    // A cell was drawn at this height: the table hears of it when it changed.
    void cellDrawn(int row, double height);

    // The table was scrolled to its last row: the next page is read, when there is one.
    void scrolledToEnd();
    // With no notifications and nothing waiting the window shows a text in place of the
    // table; the clear-all button is off while the store is empty.
    [[nodiscard]] bool isEmpty();
    [[nodiscard]] QString emptyStateText();
    [[nodiscard]] bool canClearAll() { return dataSource().storedRowCount() > 0; }

    // The table's double action with its clicked row (negative for none).
    void doubleClick(int clickedRow);
    // The clear-all button.
    void clearAll();

    // The waiting rows for these counts (none for a count of 0 or less).
    [[nodiscard]] static std::vector<WaitingRow> waitingRows(std::int64_t friendRequests,
                                                             std::int64_t unreadMessages);

private:
    void notificationsReceived();
    void waitingChanged();
    void readWaiting();

    UserNotificationStore& store_;
    NotificationLinkActions& actions_;
    VXNotificationUI* banner_ = nullptr;
    NotificationsWindowView* view_ = nullptr;
    std::unique_ptr<VXNotificationsDataSource> dataSource_;
    VXNotificationsDelegate delegate_;
    api::ScopedSubscription hNotificationSubscription;
    api::ScopedSubscription awaitingContacts_;
    api::ScopedSubscription unreadMessages_;
};

} // namespace notifications
