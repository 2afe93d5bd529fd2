/*
 * Implements the row objects that lists sort and show. Each holds a reference on its contact or
 * group for its whole life, and a contact row also observes its contact and passes changes on to
 * the list that built it. The comparisons return negative, zero or positive, and the names are
 * read anew at each call, so a renamed contact or group takes its new place at the next sort.
 */
#include "ui/quorvane/lists/contacts/ContactListItem.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/ListedContact.h"

namespace lists {

namespace {

// Works on bytes without the locale: bytes of 128 and above, as in UTF-8 sequences, pass unchanged
// and sort after ASCII.
unsigned char folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Negative when only the left one has the flag, positive when only the right one has it.
int flagFirst(std::uint32_t left, std::uint32_t right, std::uint32_t flag) {
    const bool l = (left & flag) != 0;
    const bool r = (right & flag) != 0;
    if (l == r) {
        return 0;
    }
    return l ? -1 : 1;
}

const char* nicknameOf(const Q::Contact* contact) {
    const VX_CONTACTDATA record = ui::listedContactInfo(contact);
    return record.szNickname;
}

} // namespace

int caseInsensitiveByteOrder(const char* left, const char* right) {
    const char* l = left != nullptr ? left : "";
    const char* r = right != nullptr ? right : "";
    for (;; ++l, ++r) {
        const unsigned char a = folded(*l);
        const unsigned char b = folded(*r);
        // Stops at the first difference or at the common end. "Bob" and "bobby" match for three
        // letters, then 0 meets 'b' and the result is negative, so the shorter text comes first.
        if (a != b || a == 0) {
            return static_cast<int>(a) - static_cast<int>(b);
        }
    }
}

ContactListItem::ContactListItem(Q::Contact* contact)
    : ContactListItem(contact, Q::GroupMemberData{}, nullptr) {}

ContactListItem::ContactListItem(Q::Contact* contact, Q::GroupMemberData gmd,
                                 ContactListItemOwner* contactList)
    : contact_(api::VX_RetainContact(contact)), gmd_(gmd), contactList_(contactList) {
    // Paired with the destructor, which must remove the observer before releasing the contact,
    // since that release may be the last one.
    if (contact_ != nullptr) {
        contact_->addObserver(this);
    }
}

ContactListItem::~ContactListItem() {
    if (contact_ != nullptr) {
        contact_->removeObserver(this);
    }
    api::VX_ReleaseContact(contact_);
}

// Each test decides only when exactly one side has the role; otherwise the next one is tried, down
// to the nickname. The owner is matched on the whole capability value, the other roles on a single
// flag.
int ContactListItem::compare(const ContactListItem& other) const {
    const std::uint32_t mine = gmd_.capability;
    const std::uint32_t theirs = other.gmd_.capability;
    const bool myOwner = mine == Q::kCapabilityOwner;
    const bool theirOwner = theirs == Q::kCapabilityOwner;
    if (myOwner != theirOwner) {
        return myOwner ? -1 : 1;
    }
    if (const int order = flagFirst(mine, theirs, Q::kCapabilityAdmin); order != 0) {
        return order;
    }
    if (const int order = flagFirst(mine, theirs, Q::kCapabilityModerator); order != 0) {
        return order;
    }
    // The banned come last.
    if (const int order = flagFirst(mine, theirs, Q::kCapabilityBanned); order != 0) {
        // flagFirst puts the flagged side first, so its sign is turned round: if only this row is
        // banned, -1 becomes 1 and it sorts after the other.
        return -order;
    }
    const int names = caseInsensitiveByteOrder(nicknameOf(contact_), nicknameOf(other.contact_));
    return names < 0 ? -1 : (names > 0 ? 1 : 0);
}

// Compares instead of subtracting, because a 64-bit unsigned difference would wrap or not fit an
// int. A row without a contact counts as reputation 0.
int ContactListItem::compareByReputation(const ContactListItem& other) const {
    const std::uint64_t mine = contact_ != nullptr ? contact_->reputation : 0;
    const std::uint64_t theirs = other.contact_ != nullptr ? other.contact_->reputation : 0;
    if (mine == theirs) {
        return 0;
    }
    return mine > theirs ? -1 : 1;
}

void ContactListItem::contactableDidChange(Q::Contactable* /*contactable*/) {
    // The list is not owned, so it must clear this pointer before it goes; null means that nobody
    // is told.
    if (contactList_ != nullptr) {
        contactList_->update();
    }
}

GroupListItem::GroupListItem(Q::Group* group)
    : group_(static_cast<Q::Group*>(api::VX_RetainGroup(group))) {}

GroupListItem::~GroupListItem() {
    api::VX_ReleaseGroup(group_);
}

int GroupListItem::compare(const GroupListItem& other) const {
    VX_GROUPDATA mine{};
    VX_GROUPDATA theirs{};
    api::VX_GetGroupInfo(group_, &mine);
    api::VX_GetGroupInfo(other.group_, &theirs);
    const int names = caseInsensitiveByteOrder(mine.szName, theirs.szName);
    return names < 0 ? -1 : (names > 0 ? 1 : 0);
}

QString GroupListItem::groupName() const {
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group_, &record);
    return QString::fromUtf8(record.szName != nullptr ? record.szName : "");
}

} // namespace lists
