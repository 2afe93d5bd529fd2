/*
 * Gathers what the details window shows of one contact and carries out its button presses. A newly
 * set contact is retained and subscribed to, then update() rereads its record, builds the three
 * pages, decides the buttons and hands everything to the view. Change notices take a slower path:
 * contactChanged() only marks the delayed updater, which calls update() later. Callbacks of the
 * avatar timer and the delete alert can outlast the controller, so they reach it through weak
 * handles from anchor_.
 */
#include "ui/quorvane/contactdetails/ContactDetailController.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/contactdetails/ContactDetailPages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace profile {

namespace {

constexpr std::int32_t kBlockedPrivately = 0x1;
// In seconds; avatarTooSmall() multiplies by 1000, so the timer is started with 500.
constexpr double kLargeAvatarDelay = 0.5;
// The side file holds the avatar id in decimal.
constexpr std::size_t kSideFileLimit = 127;

bool showAvatars() {
    return api::VX_GetSettingInt("Display/ShowAvatars", 1) != 0;
}

// The pointers are compared before the reference to the user's own service is given back. Without
// an own service the answer is false, even for a null argument.
bool ofMyAccount(ServiceHandle* service) {
    ServiceHandle* const mine = api::VX_GetMyService();
    const bool same = mine != nullptr && mine == service;
    api::VX_ReleaseService(mine);
    return same;
}

} // namespace

ContactDetailController::ContactDetailController(ContactDetailView& view,
                                                 ui::AlertPresenter& alerts,
                                                 groups::ModalSheet& progress, const void* window,
                                                 platform::TimerService& timers, Clock clock)
    : view_(view), alerts_(alerts), progress_(progress), window_(window), clock_(std::move(clock)),
      timers_(timers), general_(ContactDetailPages::emptyPage()),
      profile_(ContactDetailPages::emptyPage()), location_(ContactDetailPages::emptyPage()) {
    // The updater exists before the group subscription, since contactChanged() works through it.
    // Until a contact is set, a notice from the group does nothing.
    updater_ = std::make_unique<ui::VXDelayedUpdater>([this] { update(); }, kUpdateDelay, timers);
    contactsGroup_ = api::VX_GetGroup(0, true);
    contactsGroupSubscription_ =
        api::ScopedSubscription::Group(contactsGroup_, [this] { contactChanged(); });
}

ContactDetailController::~ContactDetailController() {
    // The order matters. Resetting the anchor first makes the weak handles in pending callbacks
    // yield null. Clearing the contact still uses the updater, so that goes afterwards; a late
    // group notice then finds no contact and leaves the updater alone. The group itself is
    // released once its subscription has ended.
    anchor_.reset();
    if (largeAvatarTimer_ != 0) {
        timers_.cancel(largeAvatarTimer_);
    }
    setContactWithHandle(nullptr);
    updater_.reset();
    contactsGroupSubscription_ = api::ScopedSubscription();
    if (contactsGroup_ != nullptr) {
        api::VX_ReleaseGroup(contactsGroup_);
    }
}

void ContactDetailController::contactChanged() {
    if (contact_ != nullptr) {
        updater_->setNeedsUpdate(true);
    }
}

void ContactDetailController::setContactWithHandle(Q::Contact* contact) {
    // Worked out before contact_ is replaced, because the profile request at the end depends on it
    // too.
    const bool changed = contact != contact_;
    if (changed) {
        // The old subscription ends before the reference to its contact is given up.
        contactSubscription_ = api::ScopedSubscription();
        if (contact_ != nullptr) {
            api::VX_ReleaseContact(contact_);
        }
        contact_ = contact != nullptr ? api::VX_RetainContact(contact) : nullptr;
        if (contact_ != nullptr) {
            contactSubscription_ =
                api::ScopedSubscription::Contact(contact_, [this] { contactChanged(); });
        }
    }
    if (contact_ == nullptr) {
        // A rebuild still pending for the previous contact is withdrawn.
        updater_->setNeedsUpdate(false);
        return;
    }
    update();
    if (changed) {
        VX_CONTACTDATA record{};
        api::VX_GetContactInfo(contact_, &record);
        (void)api::call<api::commands::RequestProfile>(
            record.hService, static_cast<std::uint64_t>(record.contactId));
    }
}

void ContactDetailController::update() {
    // A direct call takes the place of a scheduled one: if a change came 0.1 s ago, this rebuild
    // covers it and the delayed one is dropped.
    updater_->setNeedsUpdate(false);
    if (contact_ == nullptr) {
        return;
    }
    ++rebuilds_;
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    const QString nickname = ui::VXString::stringWithOptionalUTF8String(record.szNickname);
    title_ = nickname.isEmpty() ? QStringLiteral("<no name>") : nickname;
    // The clock is read once, so the profile and location pages agree on what "today" is even
    // around midnight.
    const QDateTime now = clock_();
    general_ = ContactDetailPages::general(contact_);
    profile_ = ContactDetailPages::profile(contact_, now);
    location_ = ContactDetailPages::location(contact_, now);
    buttons_ = decideButtons();
    view_.showTitle(title_);
    view_.showAvatar(contact_, avatarFile());
    view_.showPages(general_, profile_, location_);
    view_.showButtons(buttons_);
}

QString ContactDetailController::avatarFile() const {
    if (contact_ == nullptr || !showAvatars()) {
        return {};
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    VX_SERVICEDATA service{};
    api::VX_GetServiceInfo(record.hService, &service);
    // Cached files are named by contact id within the user's own account, such as "42", and by
    // username on other services. A missing username becomes an empty name, which ends in an empty
    // path below.
    const std::string name =
        ofMyAccount(record.hService)
            ? std::to_string(record.contactId)
            : std::string(record.szUsername != nullptr ? record.szUsername : "");
    if (name.empty() || service.szHash[0] == '\0') {
        return {};
    }
    return QString::fromStdString(api::AvatarCachePath(service.szHash, name));
}

void ContactDetailController::avatarTooSmall() {
    // Repeated reports while the timer runs, or after the request has been made, start nothing
    // new.
    if (largeAvatarRequested_ || largeAvatarTimer_ != 0) {
        return;
    }
    largeAvatarTimer_ = timers_.start(static_cast<std::uint32_t>(kLargeAvatarDelay * 1000),
                                      [self = anchor_.handle()] {
                                          if (ContactDetailController* controller = self.get()) {
                                              // The timer has fired, so its id is forgotten; the
                                              // destructor cancels only an id that is not 0.
                                              controller->largeAvatarTimer_ = 0;
                                              controller->requestLargeAvatar();
                                          }
                                      });
}

void ContactDetailController::requestLargeAvatar() {
    if (largeAvatarRequested_ || contact_ == nullptr) {
        return;
    }
    // Set before the checks below, so a call they turn down also counts as the one attempt.
    largeAvatarRequested_ = true;
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    if (!ofMyAccount(record.hService) || !record.bHasAvatar || !showAvatars()) {
        return;
    }
    VX_SERVICEDATA service{};
    api::VX_GetServiceInfo(record.hService, &service);
    const std::string name = std::to_string(record.contactId);
    // Zero-filled and one longer than the limit passed on, so 127 characters still leave a closing
    // zero. A side text of "57" gives avatar id 57; an empty one gives 0.
    char side[kSideFileLimit + 1] = {};
    api::VX_ReadCachedAvatar(service.szHash, name.c_str(), side, kSideFileLimit, true, false);
    api::AvatarFetchRequest request;
    request.contactable = contact_;
    request.avatarId = static_cast<std::int32_t>(std::strtol(side, nullptr, 10));
    request.size = 0;
    (void)api::call<api::commands::GetQuorvaneAvatar>(request);
}

// Needs a contact; update() checks for one before calling. A button left undecided keeps its
// default and stays hidden.
ContactDetailButtons ContactDetailController::decideButtons() const {
    ContactDetailButtons buttons;
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    VX_SERVICEDATA service{};
    api::VX_GetServiceInfo(record.hService, &service);
    const bool onList = api::VX_IsGroupMember(contactsGroup_, contact_);
    const bool online = service.nOnlineStatus != 0;
    // The block button depends only on the missing service type, not on being online. With
    // blockFlags 0x1 the contact is blocked, so the title offers unblocking and the tag is 0.
    if (service.hServiceType == nullptr) {
        buttons.blockVisible = true;
        const bool blocked = (record.blockFlags & kBlockedPrivately) != 0;
        buttons.blockTitle = ui::LocalizedString(blocked ? "Unblock Contact" : "Block Contact");
        buttons.blockTag = blocked ? 0 : 1;
    }
    // Adding and deleting share one button and exclude each other through onList. Both need the
    // service online and supporting the command.
    if (online && !onList && api::exists<api::commands::AddContact>(record.hService)) {
        buttons.addVisible = true;
        buttons.addTitle = ui::LocalizedString("Add Contact");
        buttons.addTag = 1;
    } else if (onList && online && api::exists<api::commands::DeleteContact>(record.hService)) {
        buttons.addVisible = true;
        buttons.addTitle = ui::LocalizedString("Delete Contact");
        buttons.addTag = 0;
    }
    return buttons;
}

void ContactDetailController::blockButton(int tag) {
    if (contact_ == nullptr) {
        return;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    api::IgnoreRequest request;
    request.targetId = static_cast<std::uint64_t>(record.contactId);
    request.kinds = api::IgnoreRequest::kPrivate;
    // The tag decides, not the current block state, so the press does what its title said even if
    // the record has changed since.
    request.remove = tag == 0;
    (void)api::call<api::commands::SetIgnore>(record.hService, request);
}

void ContactDetailController::addButton(int tag) {
    if (contact_ == nullptr) {
        return;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    if (tag == 1) {
        groups::AddContact::addContact(
            QString::number(static_cast<unsigned long long>(record.contactId)),
            ui::LocalizedString("I'd like to add you to my contact list."), record.hService, *this);
        return;
    }
    if (tag != 0) {
        return;
    }
    ui::Alert alert;
    // Both texts go in with a single arg() call, so a nickname that itself contains "%1" is left
    // as it is. For "Ann" the untranslated message reads "Delete contact 'Ann'?".
    alert.message = QStringLiteral("%1 '%2'?")
                        .arg(ui::LocalizedString("Delete contact"),
                             ui::VXString::stringWithOptionalUTF8String(record.szNickname));
    alert.buttons = {ui::LocalizedString("Yes"), ui::LocalizedString("No")};
    alert.sheetWindow = window_;
    // The sheet may end after the window has closed: the contact is held until then, the
    // window only weakly.
    Q::Contact* const target = api::VX_RetainContact(contact_);
    // Button 0 is "Yes", the first in the list above. The callback works on target rather than
    // contact_, since the window may show another contact by the time the alert ends. The
    // reference is released whichever button was pressed and whether or not the controller is
    // still there.
    alerts_.present(alert, [self = anchor_.handle(), target](int button) {
        if (button == 0 && self.get() != nullptr) {
            VX_CONTACTDATA info{};
            api::VX_GetContactInfo(target, &info);
            (void)api::call<api::commands::DeleteContact>(info.hService, target);
        }
        api::VX_ReleaseContact(target);
    });
}

} // namespace profile
