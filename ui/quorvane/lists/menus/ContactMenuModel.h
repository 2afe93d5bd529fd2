#pragma once

#include "ui/quorvane/lists/menus/MenuItem.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <memory>
#include <string>

struct ServiceHandle;

namespace lists {

// What the context menu of a contact (MnuContact) shows and does. With a group (a member
// list) it offers a private chat, the member's administration and the profile; without one
// (the user's own contact list) deleting the contact and the profile. Keeps a counted
// reference to the contact and the group while it lives; made shared so that an open delete
// question keeps it alive after the menu on screen has gone. Main thread only.
class ContactMenuModel final : public std::enable_shared_from_this<ContactMenuModel> {
public:
    enum Action { kChat = 1, kAdminSubmenu, kProfile, kDelete };

    [[nodiscard]] static std::shared_ptr<ContactMenuModel>
    make(Q::Contact* contact, Q::Group* group, bool hideDeleteItem, const MenuServices& services);
    ~ContactMenuModel();
    ContactMenuModel(const ContactMenuModel&) = delete;
    ContactMenuModel& operator=(const ContactMenuModel&) = delete;

    [[nodiscard]] static const char* title() { return "Contact"; }
    // Fixed when the model is made; an entry of kind Submenu is the administration submenu.
    [[nodiscard]] const MenuItems& items() const { return items_; }

    // Runs the action of an entry.
    void perform(int action);
    // Opens the contact's chat.
    void chatAction();
    // Opens the contact's details.
    void profileAction();
    // Asks "Delete contact '<nickname>'?" as a sheet on the main window and deletes the
    // contact when the answer is Yes.
    void deleteAction();

    [[nodiscard]] Q::Contact* hContact() const { return contact_; }
    void setHContact(Q::Contact* contact);
    [[nodiscard]] Q::Group* hGroup() const { return group_; }
    void setHGroup(Q::Group* group);

private:
    ContactMenuModel(Q::Contact* contact, Q::Group* group, bool hideDeleteItem,
                     const MenuServices& services);

    // The contact's service and nickname, copied: the record's texts point into the contact
    // and go stale when it changes.
    void copyRecord();
    void alertDidEnd(int returnCode);

    Q::Contact* contact_ = nullptr;
    Q::Group* group_ = nullptr;
    MenuServices services_;
    ServiceHandle* service_ = nullptr;
    std::string nickname_;
    MenuItems items_;
};

} // namespace lists
