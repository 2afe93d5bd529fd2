#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/WeakHandle.h"
#include "ui/quorvane/lists/contacts/ContactListSection.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Q {
class Group;
} // namespace Q

namespace ui {
class VXDelayedUpdater;
} // namespace ui

namespace lists {

class ContactListController;

// What a top-level row of the contact list stands for.
enum class ContactListSectionType : int {
    None = 0,
    Group = 1,
    Nearby = 2,
    Online = 3,
    Offline = 4,
    Banned = 5,
};

// The contact list's data source: the members of the controller's group sorted into the
// sections Group Chat (a real group's own row), Nearby, Online, Offline and Banned, filtered
// by nickname. It rebuilds at once when made and when the filter changes, and 0.25 s after
// the last change of the group or of a listed contact. Main thread only.
class ContactListSource : public ContactListItemOwner {
public:
    // The controller outlives the source.
    explicit ContactListSource(ContactListController& controller);
    ~ContactListSource() override;
    ContactListSource(const ContactListSource&) = delete;
    ContactListSource& operator=(const ContactListSource&) = delete;

    // Rebuilds 0.25 s after the last request.
    void update() override;
    // While suspended no rebuild runs; resuming runs a pending one at once.
    void setSuspended(bool suspended);
    // Keeps the filter and rebuilds at once.
    void search(const QString& filter);
    // The rebuild: every member of the group into its section, then the outline reloads
    // and the sections the user left open are opened on the next turn of the main loop.
    virtual void realUpdate();
    // Opens every top-level section that the user has not collapsed.
    void autoExpand();

    // Walking the shown sections in their fixed order; None past the last one.
    [[nodiscard]] ContactListSectionType sectionTypeFromSectionIndex(int index) const;

    // The outline's rows: the shown sections at the top level, each with its rows. A null
    // section stands for a row without a section (the outline shows "FIXME").
    [[nodiscard]] virtual int numberOfTopLevelRows() const;
    [[nodiscard]] virtual ContactListSection* sectionAtIndex(int index);
    // The section's row at the index; sorts the section the first time after a rebuild.
    [[nodiscard]] virtual ContactListRow childOfSection(ContactListSection& section, int index);
    [[nodiscard]] static int numberOfChildren(const ContactListSection& section);

    // True for the source of blocked contacts.
    [[nodiscard]] virtual bool isBlockedSource() const { return false; }

    [[nodiscard]] std::int64_t groupId() const { return groupId_; }
    [[nodiscard]] Q::Group* hGroup() const { return group_; }
    [[nodiscard]] ContactListController& controller() const { return controller_; }
    [[nodiscard]] const std::optional<QString>& strFilter() const { return filter_; }
    [[nodiscard]] ContactListSection* groupSection() const { return groupSection_.get(); }
    [[nodiscard]] ContactListSection& nearbyContacts() { return nearby_; }
    [[nodiscard]] ContactListSection& onlineContacts() { return online_; }
    [[nodiscard]] ContactListSection& offlineContacts() { return offline_; }
    [[nodiscard]] ContactListSection& bannedContacts() { return banned_; }
    [[nodiscard]] ui::VXDelayedUpdater& delayedUpdater() const { return *updater_; }

protected:
    // Without rebuildNow the first rebuild is left to the derived source.
    ContactListSource(ContactListController& controller, bool rebuildNow);
    // Reloads the outline and opens the sections on the next turn.
    void reloadAndExpand();
    // The section of a type, null for None (and for Group without a group).
    [[nodiscard]] ContactListSection* sectionOfType(ContactListSectionType type) const;

private:
    void unreadMessagesChanged();

    ContactListController& controller_;
    std::int64_t groupId_ = 0;
    Q::Group* group_ = nullptr;
    std::unique_ptr<ContactListSection> groupSection_;
    // Mutable through sectionOfType, which the const walk over the sections uses.
    mutable ContactListSection nearby_;
    mutable ContactListSection online_;
    mutable ContactListSection offline_;
    mutable ContactListSection banned_;
    std::optional<QString> filter_;
    std::unique_ptr<ui::VXDelayedUpdater> updater_;
    // Lets a scheduled autoExpand notice that the source has gone.
    fwk::WeakAnchor<ContactListSource> anchor_{*this};
    api::ScopedSubscription unreadMessages_;
    api::ScopedSubscription groupSubscription_;
};

} // namespace lists
