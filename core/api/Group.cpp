/*
 * Keeps a group's member map, its banned subset and the cached count in step. The map holds one
 * reference per contact, taken in setMember and given back in removeMember or clearMembers, while
 * the banned set holds bare pointers to contacts in the map.
 */
#include "core/api/Group.h"

#include "core/api/Contact.h"

namespace Q {

Group::~Group() {
    clearMembers(false);
}

void Group::recount() {
    // Cannot wrap, as banned_ is a subset of members_: 5 members with 2 banned give 3.
    memberCount_ = static_cast<unsigned>(members_.size() - banned_.size());
}

void Group::setMember(Contact* contact, std::uint32_t& capability) {
    if (contact == nullptr) {
        return;
    }
    auto it = members_.find(contact);
    if (it == members_.end()) {
        contact->retain();
        it = members_.emplace(contact, GroupMemberData{}).first;
    }
    // Runs before the banned check, so a 4 passed for the owner becomes 33 and the owner stays
    // counted.
    if (ownerId != 0 && ownerId == contact->id) {
        capability = kCapabilityOwner;
    }
    it->second.capability = capability;
    if (capability == kCapabilityBanned) {
        banned_.insert(contact);
    } else {
        banned_.erase(contact);
    }
    recount();

    // Observers may drop either object while being told.
    const Retained keepGroup(this);
    const Retained keepContact(contact);
    notifyChanged();
    contact->notifyChanged();
}

void Group::removeMember(Contact* contact) {
    const auto it = members_.find(contact);
    if (it == members_.end()) {
        return;
    }
    const Retained keepGroup(this);
    members_.erase(it);
    banned_.erase(contact);
    contact->notifyChanged();
    // Released only after the notification, since this may be the contact's last reference.
    contact->release();
    recount();
    notifyChanged();
}

bool Group::memberCapability(const Contact* contact, std::uint32_t* capability) const {
    const auto it = members_.find(contact);
    if (it == members_.end()) {
        return false;
    }
    if (capability != nullptr) {
        *capability = it->second.capability;
    }
    return true;
}

void Group::clearMembers(bool notify) {
    std::map<Contact*, GroupMemberData, std::less<>> members;
    // Emptied before any release, so whatever a release sets off finds no members.
    members.swap(members_);
    banned_.clear();
    memberCount_ = 0;
    for (const auto& [contact, data] : members) {
        contact->release();
    }
    if (notify) {
        notifyChanged();
    }
}

void Group::setReportedMemberCount(unsigned count) {
    if (members_.empty()) {
        memberCount_ = count;
    }
}

} // namespace Q
