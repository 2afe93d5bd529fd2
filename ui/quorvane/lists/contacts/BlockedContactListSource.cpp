#include "ui/quorvane/lists/contacts/BlockedContactListSource.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXDelayedUpdater.h"

#include <QtGlobal>

#include <vector>

namespace lists {

namespace {

// The argument record of "Service/%p/GetBlockedContacts": with no buffer, or a count that
// is not the number of blocked contacts, the call writes that number into the count;
// otherwise it fills the buffer in ascending order.
using BlockedContactsRequest = api::BlockedContactsRequest;

// More blocked contacts than this is not a list the client can hold; such a count is not
// believed before memory is reserved for it.
constexpr std::uint64_t kMaxBlockedContacts = 1'000'000;

} // namespace

BlockedContactListSource::BlockedContactListSource(ContactListController& controller)
    : ContactListSource(controller, false), primaryService_(api::VX_GetMyService()),
      blockedSection_(ui::LocalizedString("Blocked Contacts")) {
    blockedContactsEvent_ =
        api::subscribe<api::events::ContactsBlockedChanged>([this] { update(); });
    realUpdate();
}

BlockedContactListSource::~BlockedContactListSource() {
    api::VX_ReleaseService(primaryService_);
    primaryService_ = nullptr;
    delayedUpdater().setNeedsUpdate(false);
    blockedContactsEvent_.reset();
    blockedSection_.clear();
}

void BlockedContactListSource::realUpdate() {
    getBlockedContacts();
}

void BlockedContactListSource::getBlockedContacts() {
    if (primaryService_ == nullptr) {
        return;
    }
    blockedSection_.clear();
    BlockedContactsRequest request;
    (void)api::call<api::commands::GetBlockedContacts>(primaryService_, request);
    qInfo("You have %u blocked contacts", static_cast<unsigned>(request.count));
    std::vector<std::uint64_t> ids;
    if (request.count != 0 && request.count <= kMaxBlockedContacts) {
        ids.resize(request.count);
        const std::uint64_t expected = request.count;
        request.ids = ids.data();
        (void)api::call<api::commands::GetBlockedContacts>(primaryService_, request);
        // A count that changed in between means the buffer was not filled.
        if (request.count != expected) {
            ids.clear();
        }
    }
    for (const std::uint64_t id : ids) {
        Q::Contact* contact = handleForContactWithID(static_cast<std::int64_t>(id));
        // A row needs a contact; an id the client holds no contact for is left out rather
        // than made up.
        if (contact == nullptr) {
            continue;
        }
        std::uint32_t state = 0;
        if (!api::VX_GetGroupMemberCapability(hGroup(), contact, &state)) {
            state = 0;
        }
        blockedSection_.items.emplace_back(
            std::make_shared<ContactListItem>(contact, Q::GroupMemberData{state}, this));
    }
    // The rows keep the order of the ids.
    blockedSection_.sorted = true;
    reloadAndExpand();
}

Q::Contact* BlockedContactListSource::handleForContactWithID(std::int64_t contactId) const {
    return FindContact(primaryService_, contactId);
}

int BlockedContactListSource::numberOfTopLevelRows() const {
    return blockedSection_.items.empty() ? 0 : 1;
}

ContactListSection* BlockedContactListSource::sectionAtIndex(int index) {
    return (index == 0 && !blockedSection_.items.empty()) ? &blockedSection_ : nullptr;
}

ContactListRow BlockedContactListSource::childOfSection(ContactListSection& section, int index) {
    return section.items.at(static_cast<std::size_t>(index));
}

} // namespace lists
