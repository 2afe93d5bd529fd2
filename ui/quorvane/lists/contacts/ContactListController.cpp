/*
 * Holds the group whose members are listed, the list's title and the data source that feeds the
 * view. A source exists while a view is attached: awakeFromNib makes the first, detachView drops
 * it, and switching group or between regular and blocked contacts replaces it through
 * replaceDataSource. The controller keeps one reference on its group and lets go of it after the
 * source that reads it. Rows are turned into chat commands or menu requests by asking whether they
 * hold a contact or a group.
 */
#include "ui/quorvane/lists/contacts/ContactListController.h"

#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/contacts/BlockedContactListSource.h"
#include "ui/quorvane/lists/contacts/ContactListOutline.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"

#include <utility>

namespace lists {

namespace {

// Only the user's own contact list (id 0) is made when it is missing.
Q::Group* lookUpGroup(std::int64_t id) {
    return api::VX_GetGroup(id, id == 0);
}

} // namespace

QString titleOfGroup(Q::Group* group) {
    // The record starts zeroed, so a name that is not filled in reads as null and falls through to
    // "Contacts".
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group, &record);
    const QString name = QString::fromUtf8(record.szName != nullptr ? record.szName : "");
    return name.isEmpty() ? ui::LocalizedString("Contacts") : name;
}

QString titleOfMissingGroup(std::int64_t id) {
    return ui::FormatLocalizedInt(ui::LocalizedString("Group #%d"), id);
}

ContactListController::ContactListController(std::int64_t groupId) {
    group_ = lookUpGroup(groupId);
    setTitleForGroup(group_, groupId);
    userChangedEvent_ =
        api::subscribe<api::events::UserChanged>(this, &ContactListController::OnUserChanged);
}

ContactListController::~ContactListController() {
    // The order matters: first no more events can come in, then the source goes while its group is
    // still held, and the group's reference is released last.
    userChangedEvent_.reset();
    dataSource_.reset();
    api::VX_ReleaseGroup(group_);
}

void ContactListController::awakeFromNib(ContactListView& view) {
    view_ = &view;
    replaceDataSource(std::make_unique<ContactListSource>(*this));
}

void ContactListController::detachView() {
    dataSource_.reset();
    view_ = nullptr;
}

ContactListOutline* ContactListController::outlineView() const {
    return view_ != nullptr ? &view_->outline() : nullptr;
}

void ContactListController::setTitleForGroup(Q::Group* group, std::int64_t id) {
    title_ = group != nullptr ? titleOfGroup(group) : titleOfMissingGroup(id);
}

void ContactListController::replaceDataSource(std::unique_ptr<ContactListSource> source) {
    // The outline lets go of the old source before it goes.
    std::unique_ptr<ContactListSource> old = std::move(dataSource_);
    dataSource_ = std::move(source);
    if (view_ != nullptr) {
        view_->dataSourceChanged(dataSource_.get());
    }
    old.reset();
}

void ContactListController::setHGroup(Q::Group* group) {
    // Runs before the comparison below, so the navigation title is reset even when the group stays
    // the same.
    if (view_ != nullptr) {
        // The key itself: the navigation title is not looked up here.
        view_->setNavigationTitle(QStringLiteral("Contacts"));
    }
    if (group == group_) {
        return;
    }
    Q::Group* const old = group_;
    if (group == nullptr) {
        group_ = nullptr;
    } else {
        // The new group is retained before the old one is released at the end. With a null group
        // title_ is left alone, and OnUserChanged sets it afterwards.
        group_ = static_cast<Q::Group*>(api::VX_RetainGroup(group));
        title_ = titleOfGroup(group_);
    }
    // A fresh source for the new group; the old one lets go of the old group first.
    if (view_ != nullptr) {
        // This is always the regular source, so a list showing blocked contacts returns to the
        // regular ones when the group changes.
        replaceDataSource(std::make_unique<ContactListSource>(*this));
    }
    api::VX_ReleaseGroup(old);
}

void ContactListController::OnUserChanged() {
    if (group_ == nullptr) {
        return;
    }
    // The id is read first, because setHGroup may release the group it comes from. If group 7 is
    // no longer found, the list is emptied of its group and the title becomes "Group #7".
    const std::int64_t id = api::VX_GetGroupId(group_);
    Q::Group* const found = lookUpGroup(id);
    setHGroup(found);
    // setHGroup took its own reference, so the one from the lookup is given back here, also when
    // both are the same group.
    api::VX_ReleaseGroup(found);
    if (found == nullptr) {
        title_ = titleOfMissingGroup(id);
    }
}

void ContactListController::hideNavigationBar() {
    if (view_ != nullptr) {
        view_->hideNavigationBar();
    }
}

std::vector<ContactListMenuItem> ContactListController::dropDownMenuItems() const {
    // Without a source the list counts as regular, so exactly one of the two choices is checked.
    const bool blocked = dataSource_ != nullptr && dataSource_->isBlockedSource();
    using Action = ContactListMenuItem::Action;
    return {
        {ui::LocalizedString("Quorvane"), Action::ShowRegularContacts, !blocked, false},
        {QString(), Action::None, false, true},
        {ui::LocalizedString("Blocked Contacts"), Action::ShowBlockedContacts, blocked, false},
    };
}

void ContactListController::onDropDown() {
    if (view_ != nullptr) {
        view_->popUpDropDownMenu(ui::LocalizedString("Contacts"), dropDownMenuItems());
    }
}

void ContactListController::showRegularContacts() {
    // A source is made here only with a view attached, and detachView drops both, so view_ is set
    // once this check has passed.
    if (dataSource_ == nullptr || !dataSource_->isBlockedSource()) {
        return;
    }
    replaceDataSource(std::make_unique<ContactListSource>(*this));
    view_->setNavigationTitle(ui::LocalizedString("Contacts"));
}

void ContactListController::showBlockedContacts() {
    if (view_ == nullptr) {
        return;
    }
    replaceDataSource(std::make_unique<BlockedContactListSource>(*this));
    view_->setNavigationTitle(ui::LocalizedString("Contacts (Blocked)"));
}

void ContactListController::doubleClick(const ContactListRow& row) {
    // Section rows hold neither a contact nor a group, so a double-click on them does nothing.
    if (ContactListItem* item = contactItemOf(row)) {
        (void)api::call<api::commands::OpenContactChat>(item->pContact());
    } else if (GroupListItem* group = groupItemOf(row)) {
        (void)api::call<api::commands::OpenGroupChat>(group->pGroup());
    }
}

ContactListMenuRequest ContactListController::menuRequestForRow(const ContactListRow* row) const {
    ContactListMenuRequest request;
    if (row == nullptr) {
        return request;
    }
    if (ContactListItem* item = contactItemOf(*row)) {
        request.kind = ContactListMenuRequest::Kind::Contact;
        request.contact = item->pContact();
        // A contact in group 7's list gets that group in its request; in the user's own list (id
        // 0) the group stays null. The pointers are borrowed, with no reference taken for the
        // request.
        if (dataSource_ != nullptr && dataSource_->groupId() != 0) {
            request.group = dataSource_->hGroup();
        }
    } else if (GroupListItem* group = groupItemOf(*row)) {
        request.kind = ContactListMenuRequest::Kind::Group;
        request.group = group->pGroup();
    }
    return request;
}

} // namespace lists
