#pragma once

#include "ui/quorvane/lists/menus/MenuItem.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <cstdint>
#include <memory>
#include <string>

struct ServiceHandle;

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace lists {

// What the administration submenu of a group member (MnuAdmin) shows and sends. Each item
// carries the code it sends, which is also the flag of the member state it toggles. In
// proxy-admin mode (staff acting through the service's proxy account) the items are always
// enabled and the action goes out as a private message to that account. A kick is asked first
// (Cancel the default) when the services carry an alert presenter. Keeps a counted reference
// to the contact and the group while it lives; held by a shared pointer, it lives on while its
// question is open. Main thread only.
class AdminMenuModel final : public std::enable_shared_from_this<AdminMenuModel> {
public:
    enum Action : std::int32_t {
        kAdmin = 1,
        kMod = 2,
        kBan = 4,
        kSilence = 8,
        kKick = 16,
        kOwner = 666,
        // The "ProxyAdmin" submenu: a model of its own, in proxy-admin mode.
        kProxyAdminSubmenu = -1,
    };

    // The proxy account that carries proxy-admin actions.
    static constexpr std::int64_t kProxyContactId = 2654069;
    // Staff privilege of "my_profile/privileges" that offers proxy administration.
    static constexpr int kProxyAdminPrivilege = 0x1000;

    // Without a group the menu is empty. shiftHeld: the event that opened the menu had Shift
    // down, which enables every item.
    AdminMenuModel(Q::Contact* contact, Q::Group* group, bool proxyAdmin, bool shiftHeld,
                   const MenuServices& services = {});
    ~AdminMenuModel();
    AdminMenuModel(const AdminMenuModel&) = delete;
    AdminMenuModel& operator=(const AdminMenuModel&) = delete;

    [[nodiscard]] static const char* title() { return "Admin"; }
    [[nodiscard]] const MenuItems& items() const { return items_; }
    // The member's state in the group when the menu was made; 0 when not a member.
    [[nodiscard]] std::uint32_t memberState() const { return memberState_; }

    // Runs the action of an entry (a code of Action).
    void perform(int action) { adminAction(action); }
    // Sends the code for the member: normally as the service's admin command, in proxy-admin
    // mode as a private message to the proxy account. A kick waits for the user's yes.
    void adminAction(std::int32_t code);

    // The code that goes out for an item chosen on a member of that state: choosing a role
    // the member already holds takes it away (0), and banning a banned member kicks it.
    [[nodiscard]] static std::int32_t effectiveCode(std::uint32_t memberState, std::int32_t code);
    // The text a proxy-admin action sends: "proxyGID:<group>:UID:<contact>:AID:<code>:".
    [[nodiscard]] static std::string proxyCommand(std::int64_t groupId, std::int64_t contactId,
                                                  std::int32_t code);

    [[nodiscard]] Q::Contact* pContact() const { return contact_; }
    void setPContact(Q::Contact* contact);
    [[nodiscard]] Q::Group* hGroup() const { return group_; }
    void setHGroup(Q::Group* group);
    [[nodiscard]] bool proxyAdmin() const { return proxyAdmin_; }
    void setProxyAdmin(bool proxyAdmin) { proxyAdmin_ = proxyAdmin; }
    [[nodiscard]] const MenuServices& services() const { return services_; }

private:
    void buildItems(bool shiftHeld);
    void askKick(std::int32_t code);
    void send(std::int32_t effective);
    void sendProxyCommand(std::int32_t code);

    Q::Contact* contact_ = nullptr;
    Q::Group* group_ = nullptr;
    ServiceHandle* service_ = nullptr;
    std::uint32_t memberState_ = 0;
    bool proxyAdmin_ = false;
    MenuServices services_;
    MenuItems items_;
};

} // namespace lists
