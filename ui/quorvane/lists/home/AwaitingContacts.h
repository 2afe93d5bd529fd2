#pragma once

#include "ui/quorvane/lists/home/AwaitingContactRecord.h"

#include "core/api/ScopedSubscription.h"
#include "platform/foundation/TimerService.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QString>

#include <memory>
#include <vector>

namespace ui {
class VXDelayedUpdater;
} // namespace ui

namespace lists {

class AwaitingContactsViewController;

// One row of the friend-request page, with its own copy of the request.
class AwaitingContactListItem final {
public:
    explicit AwaitingContactListItem(const AwaitingContact& record) : pAwaitingContact_(record) {}

    [[nodiscard]] const AwaitingContactRecord& pAwaitingContact() const {
        return pAwaitingContact_;
    }
    // The asker's nickname, or "Friend Request" when it is empty.
    [[nodiscard]] QString firstLineText() const;
    // The request's message, or the usual request text when it is empty.
    [[nodiscard]] QString secondLineText() const;

private:
    AwaitingContactRecord pAwaitingContact_;
};

// The rows of the friend-request page: one per request on show, in arrival order, rebuilt
// 0.1 s after the number of requests last changed.
class AwaitingContactsDataSource final {
public:
    // Subscribes to "Connection/AwaitingContacts" and asks for the first filling at once.
    AwaitingContactsDataSource(AwaitingContactsViewController& controller,
                               platform::TimerService& timers);
    ~AwaitingContactsDataSource();
    AwaitingContactsDataSource(const AwaitingContactsDataSource&) = delete;
    AwaitingContactsDataSource& operator=(const AwaitingContactsDataSource&) = delete;

    void update();
    void realUpdate();
    void rebuildItems();

    [[nodiscard]] int numberOfRows() const { return static_cast<int>(items_.size()); }
    // Null outside the rows.
    [[nodiscard]] std::shared_ptr<AwaitingContactListItem> objectValueForRow(int row) const;
    [[nodiscard]] const std::vector<std::shared_ptr<AwaitingContactListItem>>& items() const {
        return items_;
    }
    [[nodiscard]] ui::VXDelayedUpdater& delayedUpdater() const { return *delayedUpdater_; }

private:
    AwaitingContactsViewController& controller_;
    std::vector<std::shared_ptr<AwaitingContactListItem>> items_;
    std::unique_ptr<ui::VXDelayedUpdater> delayedUpdater_;
    api::ScopedSubscription subscription_;
};

// What the friend-request page's controller asks of its view.
class AwaitingContactsView {
public:
    virtual ~AwaitingContactsView() = default;
    virtual void reloadData() = 0;
    // Hides the page's own title bar, giving its height to the table.
    virtual void hideNavigationBar() = 0;

protected:
    AwaitingContactsView() = default;
    AwaitingContactsView(const AwaitingContactsView&) = default;
    AwaitingContactsView& operator=(const AwaitingContactsView&) = default;
};

// The context menu of a friend request: accept, decline, or view the asker's profile.
class MnuAwaitingContact final {
public:
    enum class Action { Accept, Decline, Profile };
    struct Entry {
        QString title;
        Action action = Action::Accept;
    };

    // The services must outlive the menu and the sheet that accepting may show.
    MnuAwaitingContact(const AwaitingContactRecord& record, const MenuServices& services);

    // "Awaiting Contact".
    [[nodiscard]] QString title() const;
    [[nodiscard]] const std::vector<Entry>& items() const { return items_; }
    void perform(Action action);

    // Answers the request with yes; offers to add back an asker who is not a contact.
    void accept();
    void decline();
    void profile();

    [[nodiscard]] const AwaitingContactRecord& pAwaitingContact() const {
        return pAwaitingContact_;
    }

private:
    // The sheet's answer: 1 for "Yes".
    static void alertDidEnd(const AwaitingContactRecord& record, int returnCode);

    AwaitingContactRecord pAwaitingContact_;
    MenuServices services_;
    std::vector<Entry> items_;
};

// The friend-request page: a table of the requests with their menu. The home page slides it
// in over its list.
class AwaitingContactsViewController final {
public:
    explicit AwaitingContactsViewController(const MenuServices& services,
                                            platform::TimerService& timers = platform::timers());
    ~AwaitingContactsViewController();
    AwaitingContactsViewController(const AwaitingContactsViewController&) = delete;
    AwaitingContactsViewController& operator=(const AwaitingContactsViewController&) = delete;

    // The view goes before the controller, or is replaced with null first.
    void setView(AwaitingContactsView* view) { view_ = view; }
    [[nodiscard]] AwaitingContactsView* view() const { return view_; }

    void hideNavigationBar();
    // Called by the data source after each rebuild.
    void reloadData();

    // The menu of the row under the pointer; null for no row.
    [[nodiscard]] std::unique_ptr<MnuAwaitingContact> menuForRow(int row) const;

    [[nodiscard]] AwaitingContactsDataSource& dataSource() const { return *dataSource_; }
    // The table's row height.
    static constexpr int kRowHeight = 65;
    // The picture's side.
    static constexpr int kImageSize = 52;

private:
    MenuServices services_;
    AwaitingContactsView* view_ = nullptr;
    std::unique_ptr<AwaitingContactsDataSource> dataSource_;
};

} // namespace lists
