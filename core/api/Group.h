#pragma once

#include "core/api/Contactable.h"
#include "core/api/GroupMemberData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Q {

class Contact;

// The user's paid subscription to a group, as the web API reports it; only the product id
// travels through the api records.
struct GroupSubscriptionInfo {
    int productId = 0;
    int days = 0;
    int credits = 0;
    // As the service sends it.
    long long expireTime = 0;
};

// A chat room the user belongs to, with its members and their capabilities. Groups notify
// their own signal and observers but never emit "contact.changed".
class Group final : public Contactable {
public:
    Group() = default;
    // Releases every member, without notification.
    ~Group() override;

    [[nodiscard]] const char* className() const override { return "Q::Group"; }
    [[nodiscard]] bool isGroup() const override { return true; }

    // Adds the contact (retaining it) or changes its capability. The owner (the contact whose
    // id is the group's non-zero owner id) always gets 33, also written back to the caller's
    // capability. A banned member (4) stays in the member map but leaves the member count; a
    // banned member set to anything else is counted again. Then the group's change is
    // notified, then the contact's.
    void setMember(Contact* contact, std::uint32_t& capability);
    // Nothing for a non-member. Otherwise the contact leaves, its change is notified, it is
    // released, and then the group's change is notified.
    void removeMember(Contact* contact);
    // True for a member, with its capability written when capability is not null.
    bool memberCapability(const Contact* contact, std::uint32_t* capability) const;
    // Releases every member and sets the member count to 0; notifies when asked.
    void clearMembers(bool notify);

    [[nodiscard]] const std::map<Contact*, GroupMemberData, std::less<>>& members() const {
        return members_;
    }
    [[nodiscard]] const std::set<Contact*>& bannedMembers() const { return banned_; }

    // Members that are not banned; while no member is loaded, the count the server reported.
    [[nodiscard]] unsigned memberCount() const { return memberCount_; }
    // The server's count, taken only while no member is loaded.
    void setReportedMemberCount(unsigned count);

    std::string name;
    std::string description;
    // Text of group attribute 1.
    std::string attribute1;
    float attribute9 = 0;
    float attribute10 = 0;
    long long ownerId = 0;
    // 2 once the user has left or the group was deleted.
    int state = 0;
    // The user's own per-group value; bit 0 mutes the group.
    unsigned userSettings = 0;
    // Group attribute 11.
    unsigned attribute11 : 2 = 0;
    // Attribute 12 has data whose first character is not the digit 0.
    bool attribute12 = false;
    // Bits 1 and 0 of attribute 13.
    bool attribute13Bit1 = false;
    bool attribute13Bit0 = false;
    // Attribute 3 is missing or empty.
    bool attribute3Empty = false;
    int attribute5 = 0;
    bool subscriptionFlag = false;
    GroupSubscriptionInfo subscription;
    bool recordFlag = false;
    // Group attribute 28: admins may make other admins.
    bool adminDelegation = false;
    std::vector<int> categories;

private:
    void recount();

    std::map<Contact*, GroupMemberData, std::less<>> members_;
    std::set<Contact*> banned_;
    unsigned memberCount_ = 0;
};

} // namespace Q
