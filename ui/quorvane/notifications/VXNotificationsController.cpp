/*
 * Runs the notification centre: the data source joins the waiting rows and the paged store rows
 * into one numbering, the delegate remembers drawn heights, and the controller reacts to events,
 * scrolling and clicks. Cached items and heights are both keyed by row number, so whenever rows
 * may shift the controller drops both before it tells the view to reload. The data source is made
 * on first use, and readWaiting relies on it being there.
 */
#include "ui/quorvane/notifications/VXNotificationsController.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/AutoSignIn.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/notifications/NotificationLinks.h"
#include "ui/quorvane/notifications/UserNotificationStore.h"
#include "ui/quorvane/notifications/VXNotificationUI.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace notifications {

VXNotificationsDataSource::VXNotificationsDataSource(UserNotificationStore& store) : store_(store) {
    reload();
}

void VXNotificationsDataSource::reload() {
    // Keeps the user's scroll depth: with 70 rows read, 70 are read again, so one new arrival
    // pushes the oldest of them out to be fetched by loadMore. With fewer than 50 rows a full page
    // is asked for.
    const int wanted = std::max(kPageSize, storedRowCount());
    notifications_ = store_.loadNotifications(0, wanted);
    // A full read only suggests that more exist. If the store held exactly that many, the next
    // loadMore adds 0 rows and turns this off.
    hasMore_ = storedRowCount() >= wanted;
    itemCache_.clear();
}

void VXNotificationsDataSource::setWaitingRows(std::vector<WaitingRow> rows) {
    waiting_ = std::move(rows);
    itemCache_.clear();
}

const WaitingRow* VXNotificationsDataSource::waitingRow(int row) const {
    if (row < 0 || row >= waitingRowCount()) {
        return nullptr;
    }
    return &waiting_[static_cast<std::size_t>(row)];
}

int VXNotificationsDataSource::loadMore() {
    if (!hasMore_) {
        return 0;
    }
    // The offset counts stored rows only; waiting rows are not in the store. Cached items stay
    // valid, as the new rows come after them.
    std::vector<NotificationEntry> page =
        store_.loadNotifications(notifications_.size(), kPageSize);
    hasMore_ = static_cast<int>(page.size()) >= kPageSize;
    // At most a page is taken even if the store hands back more, which also bounds the iterator
    // below.
    const int added = static_cast<int>(std::min<std::size_t>(page.size(), kPageSize));
    notifications_.insert(notifications_.end(), std::make_move_iterator(page.begin()),
                          std::make_move_iterator(page.begin() + added));
    return added;
}

// The returned pointer stays good while other rows are looked up, since a map does not move its
// elements, but not past a call that clears the cache.
const VXNotificationItem* VXNotificationsDataSource::objectValueForRow(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return nullptr;
    }
    auto cached = itemCache_.find(row);
    if (cached == itemCache_.end()) {
        const WaitingRow* const waiting = waitingRow(row);
        // Stored rows are numbered after the waiting ones: with 2 waiting, row 5 is
        // notifications_[3].
        const NotificationEntry& entry =
            waiting != nullptr ? waiting->entry
                               : notifications_[static_cast<std::size_t>(row - waitingRowCount())];
        cached = itemCache_.emplace(row, VXNotificationItem::itemWithNotification(entry)).first;
    }
    return &cached->second;
}

double VXNotificationsDelegate::heightOfRow(int row) const {
    if (row < 0) {
        return 0;
    }
    const auto found = cellHeights_.find(row);
    const double drawn = found == cellHeights_.end() ? 0 : found->second;
    // A drawn height of 40 gives 52 and one of 75 gives 75; a row not yet drawn gets 52.
    return std::max(kMinimumRowHeight, drawn);
}

bool VXNotificationsDelegate::setHeight(int row, double height) {
    double& stored = cellHeights_[row];
    // An unchanged height reports false, which ends the cycle of drawing, resizing and drawing
    // again. A new row starts at 0 here.
    if (stored == height) {
        return false;
    }
    stored = height;
    return true;
}

VXNotificationsController::VXNotificationsController(UserNotificationStore& store,
                                                     NotificationLinkActions& actions,
                                                     VXNotificationUI* banner)
    : store_(store), actions_(actions), banner_(banner) {}

VXNotificationsController::~VXNotificationsController() = default;

void VXNotificationsController::awakeFromNib(NotificationsWindowView& view) {
    view_ = &view;
    (void)dataSource();
    hNotificationSubscription = api::subscribe<api::events::NotificationsReceived>(
        this, &VXNotificationsController::notificationsReceived);
    awaitingContacts_ = api::ScopedSubscription::Variable("Connection/AwaitingContacts",
                                                          [this] { waitingChanged(); });
    unreadMessages_ =
        api::ScopedSubscription::Variable("messages.unread", [this] { waitingChanged(); });
}

VXNotificationsDataSource& VXNotificationsController::dataSource() {
    if (dataSource_ == nullptr) {
        // Must be set before readWaiting, which uses the pointer without a check.
        dataSource_ = std::make_unique<VXNotificationsDataSource>(store_);
        readWaiting();
    }
    return *dataSource_;
}

std::vector<WaitingRow> VXNotificationsController::waitingRows(std::int64_t friendRequests,
                                                               std::int64_t unreadMessages) {
    // The icons of the server's notifications of the same kind: members and messages.
    constexpr int kMembersType = 5;
    constexpr int kMessagesType = 2;
    std::vector<WaitingRow> rows;
    const auto add = [&rows](WaitingKind kind, int type, const char* title, const char* one,
                             const char* many, std::int64_t count) {
        WaitingRow row;
        row.kind = kind;
        row.entry.type = type;
        row.entry.title = ui::LocalizedString(title).toStdString();
        // Only a count of exactly 1 takes the singular text; 4 friend requests give "4 people ask
        // to be your friend".
        row.entry.message = (count == 1 ? ui::LocalizedString(one)
                                        : ui::FormatLocalizedInt(ui::LocalizedString(many), count))
                                .toStdString();
        rows.push_back(std::move(row));
    };
    if (friendRequests > 0) {
        add(WaitingKind::FriendRequests, kMembersType, "Friend Requests",
            "1 person asks to be your friend", "%d people ask to be your friend", friendRequests);
    }
    if (unreadMessages > 0) {
        add(WaitingKind::UnreadMessages, kMessagesType, "Unread Messages",
            "1 message waits to be read", "%d messages wait to be read", unreadMessages);
    }
    return rows;
}

// Needs dataSource_ to exist: the callers either have just made it or run from subscriptions set
// up after it was made.
void VXNotificationsController::readWaiting() {
    dataSource_->setWaitingRows(waitingRows(api::VX_GetVariableInt64("Connection/AwaitingContacts"),
                                            api::VX_GetVariableInt64("messages.unread")));
}

void VXNotificationsController::waitingChanged() {
    readWaiting();
    // One more or one fewer waiting row moves the stored rows below it, so heights kept by row
    // number would belong to the wrong rows.
    delegate_.resetCachedCells();
    if (view_ != nullptr) {
        view_->reloadData();
    }
}

void VXNotificationsController::notificationsReceived() {
    dataSource().reload();
    readWaiting();
    delegate_.resetCachedCells();
    if (view_ != nullptr) {
        view_->reloadData();
    }
}

void VXNotificationsController::cellDrawn(int row, double height) {
    if (delegate_.setHeight(row, height) && view_ != nullptr) {
        view_->noteHeightOfRowChanged(row);
    }
}

void VXNotificationsController::scrolledToEnd() {
    // Taken before loadMore changes the count: with 2 waiting and 50 stored rows, the first
    // appended row is 52.
    const int first = dataSource().numberOfRows();
    const int added = dataSource().loadMore();
    if (added > 0 && view_ != nullptr) {
        view_->rowsAppended(first, added);
    }
}

bool VXNotificationsController::isEmpty() {
    return dataSource().numberOfRows() == 0;
}

QString VXNotificationsController::emptyStateText() {
    return isEmpty() ? ui::LocalizedString("No Notifications") : QString();
}

void VXNotificationsController::doubleClick(int clickedRow) {
    // Asked first because objectValueForRow also yields an item for a waiting row, which is
    // answered by its kind and not by a link.
    if (const WaitingRow* const waiting = dataSource().waitingRow(clickedRow)) {
        actions_.showWaiting(waiting->kind);
        return;
    }
    const VXNotificationItem* const item = dataSource().objectValueForRow(clickedRow);
    // A click outside the rows, such as a negative one, ends here.
    if (item == nullptr) {
        return;
    }
    const NotificationLink link = NotificationLink::parse(item->URL());
    switch (link.kind) {
    case NotificationLink::Kind::None:
        break;
    case NotificationLink::Kind::Store:
        // The notification's own address is not used for the store; the fixed path goes through
        // the automatic sign-in.
        actions_.openURL(QUrl(ui::VXString::stringWithAutoSignIn(QStringLiteral("/store"))));
        break;
    case NotificationLink::Kind::GroupProfile: {
        ServiceHandle* const service = api::VX_GetMyService();
        VX_GROUPDATA record{};
        // The flags name the two fields filled in below, the group's id and its service.
        record.uFlags = VX_GROUPDATA::kGroupId | VX_GROUPDATA::kService;
        record.groupId = link.groupId;
        record.hService = service;
        Q::Group* const group = api::VX_CreateGroup(&record);
        // Released only after the group has been created from the record that holds it. The group
        // in turn is released after the window call returns.
        api::VX_ReleaseService(service);
        actions_.showGroupPropertiesForGroup(group);
        api::VX_ReleaseGroup(group);
        break;
    }
    case NotificationLink::Kind::Web:
        actions_.openURL(link.url);
        break;
    }
}

void VXNotificationsController::clearAll() {
    store_.clearAll();
    // The shared banner is looked up at the time of the click, so one set after this controller
    // was made is still found.
    VXNotificationUI* const banner =
        banner_ != nullptr ? banner_ : VXNotificationUI::sharedInstance();
    if (banner != nullptr) {
        banner->removeBannerFromVisibleViewControllerAnimated(true);
    }
    if (view_ != nullptr) {
        view_->close();
    }
}

} // namespace notifications
