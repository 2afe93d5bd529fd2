/*
 * Turns a contact, with or without a group, into a fixed list of menu entries and carries out the
 * chosen one. The constructor retains both objects and decides the entries; perform maps an
 * entry's code to its handler. Chat and profile act at once, while a delete passes through
 * copyRecord, the alert and alertDidEnd before the command is called. The alert's callback holds a
 * shared pointer to the model, so deleteAction needs a model owned by one, which make provides.
 */
#include "ui/quorvane/lists/menus/ContactMenuModel.h"

#include "core/api/ApiContacts.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/lists/menus/CountedRefs.h"

#include <QString>

namespace lists {

namespace {

MenuItem actionItem(const char* title, int action) {
    MenuItem item;
    item.title = ui::LocalizedString(title);
    item.action = action;
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

} // namespace

std::shared_ptr<ContactMenuModel> ContactMenuModel::make(Q::Contact* contact, Q::Group* group,
                                                         bool hideDeleteItem,
                                                         const MenuServices& services) {
    // Plain new, because std::make_shared could not reach the private constructor.
    return std::shared_ptr<ContactMenuModel>(
        new ContactMenuModel(contact, group, hideDeleteItem, services));
}

// The group alone picks the layout, so hideDeleteItem counts only without one. With a group:
// Private Chat, separator, Admin, separator, Profile. Without: Delete, separator, Profile, or just
// Profile when the delete is hidden.
ContactMenuModel::ContactMenuModel(Q::Contact* contact, Q::Group* group, bool hideDeleteItem,
                                   const MenuServices& services)
    : contact_(api::VX_RetainContact(contact)), group_(retainGroup(group)), services_(services) {
    copyRecord();
    if (group_ != nullptr) {
        items_.push_back(actionItem("Private Chat", kChat));
        items_.push_back(separator());
        MenuItem admin = actionItem("Admin", kAdminSubmenu);
        admin.kind = MenuItem::Kind::Submenu;
        items_.push_back(admin);
        items_.push_back(separator());
    } else if (!hideDeleteItem) {
        items_.push_back(actionItem("Delete", kDelete));
        items_.push_back(separator());
    }
    items_.push_back(actionItem("Profile", kProfile));
}

ContactMenuModel::~ContactMenuModel() {
    api::VX_ReleaseContact(contact_);
    api::VX_ReleaseGroup(group_);
}

// Clears both fields first, so a null contact leaves no service and an empty nickname rather than
// earlier values.
void ContactMenuModel::copyRecord() {
    service_ = nullptr;
    nickname_.clear();
    if (contact_ == nullptr) {
        return;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    service_ = record.hService;
    if (record.szNickname != nullptr) {
        nickname_ = record.szNickname;
    }
}

void ContactMenuModel::perform(int action) {
    switch (action) {
    case kChat:
        chatAction();
        break;
    case kProfile:
        profileAction();
        break;
    case kDelete:
        deleteAction();
        break;
    // kAdminSubmenu and a separator's 0 end here, as neither has an action to run.
    default:
        break;
    }
}

void ContactMenuModel::chatAction() {
    if (contact_ != nullptr) {
        api::call<api::commands::OpenContactChat>(contact_);
    }
}

void ContactMenuModel::profileAction() {
    if (contact_ != nullptr && services_.contactDetails != nullptr) {
        services_.contactDetails->showContactDetails(contact_);
    }
}

void ContactMenuModel::deleteAction() {
    if (contact_ == nullptr || services_.alerts == nullptr) {
        return;
    }
    // Read again, since the nickname or service may have changed after the menu was made.
    copyRecord();
    ui::Alert alert;
    // One arg call fills both places, so a "%1" inside a nickname is not taken for a placeholder.
    alert.message = QStringLiteral("%1 '%2'?")
                        .arg(ui::LocalizedString("Delete contact"),
                             ui::VXString::stringWithOptionalUTF8String(nickname_.c_str()));
    alert.buttons = {ui::LocalizedString("Yes"), ui::LocalizedString("No")};
    alert.sheetWindow = services_.mainWindow;
    // The question holds the model until it is answered, whatever becomes of the menu.
    services_.alerts->present(
        alert, [self = shared_from_this()](int button) { self->alertDidEnd(button == 0 ? 1 : 0); });
}

// The callback turns button 0 (Yes) into returnCode 1 and any other button into 0.
void ContactMenuModel::alertDidEnd(int returnCode) {
    // A contact without an account has no delete command to call.
    if (returnCode != 1 || contact_ == nullptr || service_ == nullptr) {
        return;
    }
    api::call<api::commands::DeleteContact>(service_, contact_);
}

void ContactMenuModel::setHContact(Q::Contact* contact) {
    replaceContact(contact_, contact);
}

void ContactMenuModel::setHGroup(Q::Group* group) {
    replaceGroup(group_, group);
}

} // namespace lists
