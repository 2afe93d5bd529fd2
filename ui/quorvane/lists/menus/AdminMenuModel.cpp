/*
 * Builds the administration menu for one group member and carries out what is chosen from it.
 * Construction reads the member's state in the group, and that value decides both the ticks and
 * whether a later choice grants a role or takes it away. A choice passes from adminAction through
 * the toggle rule, then through a question if it would kick, and ends in send. From there it
 * leaves as an admin command on the contact's account or, in proxy mode, as a text message. The
 * model holds references to the contact and the group until it is destroyed.
 */
#include "ui/quorvane/lists/menus/AdminMenuModel.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/menus/CountedRefs.h"

#include <array>

namespace lists {

namespace {

// The title is the key for the localized text. The code does triple duty: it is the menu action,
// the bit looked up in the member's state for the tick, and the action that is sent.
struct AdminItem {
    const char* title;
    AdminMenuModel::Action code;
};

// In menu order.
constexpr std::array<AdminItem, 5> kAdminItems{{
    {"Admin", AdminMenuModel::kAdmin},
    {"Mod", AdminMenuModel::kMod},
    {"Silence", AdminMenuModel::kSilence},
    {"Kick", AdminMenuModel::kKick},
    {"Ban", AdminMenuModel::kBan},
}};

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

// Gives null for a null contact, which later makes adminAction do nothing. No reference is taken
// here, and the model releases none for service_.
ServiceHandle* serviceOf(const Q::Contact* contact) {
    if (contact == nullptr) {
        return nullptr;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    return record.hService;
}

} // namespace

// The service is read from the parameter and not from contact_, so it does not depend on the order
// in which the members are initialized. Without a group there is no membership to administer, and
// the menu stays empty.
AdminMenuModel::AdminMenuModel(Q::Contact* contact, Q::Group* group, bool proxyAdmin,
                               bool shiftHeld, const MenuServices& services)
    : contact_(api::VX_RetainContact(contact)), group_(retainGroup(group)),
      service_(serviceOf(contact)), proxyAdmin_(proxyAdmin), services_(services) {
    if (group_ == nullptr) {
        return;
    }
    if (contact_ != nullptr) {
        api::VX_GetGroupMemberCapability(group_, contact_, &memberState_);
    }
    buildItems(shiftHeld);
}

AdminMenuModel::~AdminMenuModel() {
    api::VX_ReleaseContact(contact_);
    api::VX_ReleaseGroup(group_);
}

void AdminMenuModel::buildItems(bool shiftHeld) {
    // The user's own state, read once: without an own contact or membership it is 0, which
    // may do nothing.
    std::uint32_t ownState = 0;
    if (const Q::Contact* const me = api::MyContactOf(service_); me != nullptr) {
        api::VX_GetGroupMemberCapability(group_, me, &ownState);
    }
    for (const AdminItem& admin : kAdminItems) {
        MenuItem item;
        item.title = ui::LocalizedString(admin.title);
        item.action = admin.code;
        item.checkable = true;
        item.checked = (memberState_ & static_cast<std::uint32_t>(admin.code)) != 0;
        // Shift or proxy mode enables the entry outright, and the capability check is then not
        // even called. Otherwise the user's own state is weighed against the member's for this one
        // action.
        item.enabled = shiftHeld || proxyAdmin_ ||
                       api::VX_CanPerformAdminAction(
                           ownState, memberState_, static_cast<std::uint32_t>(admin.code), nullptr);
        items_.push_back(item);
    }
    // The submenu appears only in a model that is not itself in proxy mode, so it cannot nest, and
    // only for users whose privileges include the proxy bit.
    if (!proxyAdmin_ && (api::VX_GetVariableInt("my_profile/privileges") & kProxyAdminPrivilege)) {
        items_.push_back(separator());
        MenuItem proxy;
        proxy.kind = MenuItem::Kind::Submenu;
        proxy.title = QStringLiteral("ProxyAdmin");
        proxy.action = kProxyAdminSubmenu;
        items_.push_back(proxy);
    }
    if (proxyAdmin_) {
        items_.push_back(separator());
        MenuItem owner;
        owner.title = QStringLiteral("Make Owner");
        owner.action = kOwner;
        items_.push_back(owner);
    }
}

// Choosing a role the member already has takes it away: kMod on a moderator gives 0, on anyone
// else kMod. Lifting a ban gives kKick instead of 0, so a banned member ends up outside the group
// rather than back in it.
std::int32_t AdminMenuModel::effectiveCode(std::uint32_t memberState, std::int32_t code) {
    // Only the role codes toggle. "Make Owner" (666) shares bits with the moderator and
    // silenced flags, and must not turn into taking a role away.
    const bool role = code == kAdmin || code == kMod || code == kBan || code == kSilence;
    if (role && (memberState & static_cast<std::uint32_t>(code)) != 0) {
        return code == kBan ? kKick : 0;
    }
    return code;
}

// Group 7, contact 42 and code 0 give "proxyGID:7:UID:42:AID:0:". The closing colon is part of the
// format.
std::string AdminMenuModel::proxyCommand(std::int64_t groupId, std::int64_t contactId,
                                         std::int32_t code) {
    return "proxy" + std::string("GID:") + std::to_string(groupId) +
           ":UID:" + std::to_string(contactId) + ":AID:" + std::to_string(code) + ":";
}

void AdminMenuModel::adminAction(std::int32_t code) {
    if (contact_ == nullptr || group_ == nullptr || service_ == nullptr) {
        return;
    }
    const std::int32_t effective = effectiveCode(memberState_, code);
    // The effective code is tested, not the chosen one, so lifting a ban asks the kick question as
    // well. Without an alert presenter the kick is sent at once.
    if (effective == kKick && services_.alerts != nullptr) {
        askKick(effective);
        return;
    }
    send(effective);
}

void AdminMenuModel::askKick(std::int32_t code) {
    VX_CONTACTDATA contact{};
    api::VX_GetContactInfo(contact_, &contact);
    // The custom nickname comes first, then the nickname, then the user name. An empty string
    // counts as missing for the first two, and a null user name turns into an empty one below.
    const char* const name = contact.szCustomNickname != nullptr && contact.szCustomNickname[0]
                                 ? contact.szCustomNickname
                             : contact.szNickname != nullptr && contact.szNickname[0]
                                 ? contact.szNickname
                                 : contact.szUsername;
    VX_GROUPDATA group{};
    api::VX_GetGroupInfo(group_, &group);
    ui::Alert alert;
    // Both values go into one arg() call, which replaces the places in a single pass; a nickname
    // that contains "%1" is therefore shown as it is.
    alert.message = QStringLiteral("%1 '%2'?")
                        .arg(ui::LocalizedString("Kick member"),
                             QString::fromUtf8(name != nullptr ? name : ""));
    alert.informativeText =
        ui::LocalizedString("Kick member from group", "They will be removed from '%1'.")
            .arg(QString::fromUtf8(group.szName != nullptr ? group.szName : ""));
    // Cancel first: the default button must not put anyone out.
    alert.buttons = {ui::LocalizedString("Cancel"), ui::LocalizedString("Kick")};
    alert.sheetWindow = services_.mainWindow;
    alert.style = ui::Alert::Style::Warning;
    // A model that nobody shares (a test's) must outlive its question itself.
    std::shared_ptr<AdminMenuModel> keep = weak_from_this().lock();
    // The captured keep holds a shared model alive until the answer arrives. It is empty for a
    // model without a shared owner, which is why the callback works through self.
    services_.alerts->present(alert, [keep, self = this, code](int button) {
        (void)keep;
        // Button 1 is Kick, by its place in alert.buttons; reordering that list means changing
        // this number.
        if (button == 1) {
            self->send(code);
        }
    });
}

// Takes the code after toggling and asking, so neither happens again here; 0 is a valid value and
// means that the role is removed.
void AdminMenuModel::send(std::int32_t effective) {
    if (proxyAdmin_) {
        sendProxyCommand(effective);
        return;
    }
    api::AdminContactRequest request;
    request.target = contact_;
    request.group = group_;
    request.action = effective;
    api::call<api::commands::AdminContact>(service_, request);
}

void AdminMenuModel::sendProxyCommand(std::int32_t code) {
    ServiceHandle* const myService = api::VX_GetMyService();
    // Only the address is compared, so the reference from VX_GetMyService can be given back right
    // away. Proxy commands go out on the user's own account alone; for a contact of another
    // account nothing is sent.
    const bool ownService = service_ == myService;
    api::VX_ReleaseService(myService);
    if (!ownService) {
        return;
    }
    ContactHandleRequest lookup;
    lookup.id = kProxyContactId;
    // Asks for the proxy contact to be created if it is not known yet; if there is still no
    // handle, the command is dropped.
    lookup.create = true;
    api::call<api::commands::GetContactHandle>(service_, lookup);
    if (lookup.result == nullptr) {
        return;
    }
    const std::string text =
        proxyCommand(api::VX_GetGroupId(group_), api::VX_GetContactId(contact_), code);
    VX_MESSAGEDATA record{};
    record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kTarget |
                    VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.hTarget = lookup.result;
    record.isComplete = true;
    record.szType = "text/plain";
    // Points into text, which has to stay alive and unchanged while the record is in use. The size
    // leaves out the terminating null.
    record.pData = text.data();
    record.cbData = text.size();
    Q::Message* const message = api::VX_CreateMessage(&record);
    // The outgoing queue sends it as a private message.
    api::VX_NotifyOutgoingMessage(message);
    // Gives up this function's own reference, after the notification that still needs the message.
    api::VX_ReleaseMessage(message);
}

void AdminMenuModel::setPContact(Q::Contact* contact) {
    replaceContact(contact_, contact);
    // The service belongs to the contact, so it is read again after the swap; otherwise commands
    // for the new contact would go out on the old one's account.
    service_ = serviceOf(contact_);
}

// The service stays as it is, since it depends on the contact alone. The destructor releases
// whatever group_ holds at the end, so the swap has to leave it with a reference.
void AdminMenuModel::setHGroup(Q::Group* group) {
    replaceGroup(group_, group);
}

} // namespace lists
