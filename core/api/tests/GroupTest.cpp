/*
 * Checks a group's member bookkeeping: which capability a member ends up with, who is counted, who
 * holds references, and who is told about a change. The fixture builds one group and three
 * contacts with a shared observer on all of them, so a single log shows the order of notifications
 * across objects. The tests drive setMember and removeMember, then read back counts, capabilities
 * and reference counts. Everything made with new starts with one reference, which the test itself
 * must release.
 */
#include "core/api/Group.h"
#include "core/api/Contact.h"
#include "core/api/ContactableObserver.h"
#include "core/api/Debug.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs the class name instead of the pointer, so an expected order can be written as plain
// strings.
class NameLog final : public Q::ContactableObserver {
public:
    explicit NameLog(std::vector<std::string>& log) : log_(log) {}
    void contactableDidChange(Q::Contactable* changed) override {
        log_.push_back(changed->className());
    }

private:
    std::vector<std::string>& log_;
};

class GroupTest : public qvtest::StoreFixture {
protected:
    // The owner id is 1 and the contacts get ids 1 to 3, so contacts[0] is the owner, while
    // contacts[1] and contacts[2] are ordinary members.
    GroupTest() {
        group->ownerId = 1;
        for (long long id = 1; id <= 3; ++id) {
            auto* contact = new Q::Contact();
            contact->id = id;
            contacts.push_back(contact);
        }
        group->addObserver(&observer);
        for (Q::Contact* contact : contacts) {
            contact->addObserver(&observer);
        }
    }
    ~GroupTest() override {
        // This drops the test's own reference to whichever group the pointer holds now, so a test
        // that releases the group early must put a new one in its place.
        group->release();
        for (Q::Contact* contact : contacts) {
            contact->release();
        }
    }

    std::uint32_t capabilityOf(const Q::Contact* contact) const {
        // 99 is a filler that no test expects, so a lookup that wrote nothing would show up in the
        // comparison.
        std::uint32_t capability = 99;
        EXPECT_TRUE(group->memberCapability(contact, &capability));
        return capability;
    }

    Q::Group* group = new Q::Group();
    std::vector<Q::Contact*> contacts;
    std::vector<std::string> log;
    // Declared after log because it is constructed with a reference to it.
    NameLog observer{log};
};

TEST_F(GroupTest, OwnerAlwaysGetsOwnerCapability) {
    std::uint32_t capability = Q::kCapabilityAdmin;
    // The capability is passed by reference and written back: Admin goes in, and Owner comes out
    // because the contact's id equals ownerId.
    group->setMember(contacts[0], capability);
    EXPECT_EQ(capability, Q::kCapabilityOwner);
    EXPECT_EQ(capabilityOf(contacts[0]), 33u);

    // Without an owner id, a contact without an id is no owner.
    auto* noOwner = new Q::Group();
    auto* anonymous = new Q::Contact();
    capability = Q::kCapabilityMember;
    noOwner->setMember(anonymous, capability);
    EXPECT_EQ(capability, Q::kCapabilityMember);
    noOwner->release();
    anonymous->release();
}

TEST_F(GroupTest, BannedMembersStayButLeaveTheCount) {
    for (Q::Contact* contact : contacts) {
        // A fresh variable for each contact, because the call for contacts[0] overwrites it with
        // the owner capability, which would otherwise be handed on to the next two.
        std::uint32_t capability = Q::kCapabilityMember;
        group->setMember(contact, capability);
    }
    EXPECT_EQ(group->memberCount(), 3u);

    std::uint32_t ban = Q::kCapabilityBanned;
    group->setMember(contacts[1], ban);
    EXPECT_EQ(group->members().size(), 3u);
    EXPECT_EQ(group->bannedMembers(), std::set<Q::Contact*>{contacts[1]});
    EXPECT_EQ(group->memberCount(), 2u);
    // Banning a banned member again must not subtract it a second time: 3 members less 1 banned
    // stays 2.
    group->setMember(contacts[1], ban);
    EXPECT_EQ(group->memberCount(), 2u);

    // Set to another capability, the member is counted again.
    std::uint32_t silence = Q::kCapabilitySilenced;
    group->setMember(contacts[1], silence);
    EXPECT_TRUE(group->bannedMembers().empty());
    EXPECT_EQ(group->memberCount(), 3u);

    // The ban already takes the count from 3 to 2, so the removal that follows must leave it at 2
    // and also clear the banned entry.
    group->setMember(contacts[2], ban);
    group->removeMember(contacts[2]);
    EXPECT_TRUE(group->bannedMembers().empty());
    EXPECT_EQ(group->memberCount(), 2u);
    EXPECT_FALSE(group->memberCapability(contacts[2], nullptr));
}

TEST_F(GroupTest, MembersAreRetainedUntilTheyLeave) {
    std::uint32_t capability = Q::kCapabilityMember;
    group->setMember(contacts[1], capability);
    group->setMember(contacts[1], capability);
    // One reference is the test's and one the group's; setting the same member twice adds no
    // third.
    EXPECT_EQ(contacts[1]->refCount(), 2);
    group->removeMember(contacts[1]);
    EXPECT_EQ(contacts[1]->refCount(), 1);

    group->setMember(contacts[1], capability);
    group->setMember(contacts[2], capability);
    // Read while the old group still exists. Its release takes one object away and the new group
    // adds one, so an equal number afterwards proves that the old group was really destroyed.
    const std::uint64_t live = Q::Debug::Instance()->LiveObjects();
    group->release();
    group = new Q::Group();
    EXPECT_EQ(contacts[1]->refCount(), 1);
    EXPECT_EQ(contacts[2]->refCount(), 1);
    EXPECT_EQ(Q::Debug::Instance()->LiveObjects(), live);
}

TEST_F(GroupTest, NotifiesTheGroupThenTheContact) {
    std::uint32_t capability = Q::kCapabilityModerator;
    group->setMember(contacts[1], capability);
    EXPECT_EQ(log, (std::vector<std::string>{"Q::Group", "Q::Contact"}));

    log.clear();
    group->removeMember(contacts[1]);
    // Removal notifies in the reverse order of joining: the contact first, then the group.
    EXPECT_EQ(log, (std::vector<std::string>{"Q::Contact", "Q::Group"}));

    log.clear();
    // The contact has already left, so neither this call nor the one with null may notify anybody.
    group->removeMember(contacts[1]);
    group->removeMember(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(GroupTest, ClearingReleasesEveryMemberAndNotifiesOnlyWhenAsked) {
    std::uint32_t ban = Q::kCapabilityBanned;
    group->setMember(contacts[1], ban);
    group->setReportedMemberCount(40);
    // The one member is banned, so the count is 1 - 1 = 0 and the reported 40 does not show.
    // Further down, with no members at all, the same reported number is what memberCount returns.
    EXPECT_EQ(group->memberCount(), 0u);
    log.clear();

    group->clearMembers(false);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(group->members().empty());
    EXPECT_TRUE(group->bannedMembers().empty());
    EXPECT_EQ(contacts[1]->refCount(), 1);

    group->setReportedMemberCount(40);
    EXPECT_EQ(group->memberCount(), 40u);
    // There is no member left to drop, yet the call still resets the reported count from 40 to 0
    // and notifies the group once.
    group->clearMembers(true);
    EXPECT_EQ(group->memberCount(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"Q::Group"});
}

TEST_F(GroupTest, AnObserverMayDropTheGroupAndTheContactMidway) {
    auto* doomedGroup = new Q::Group();
    auto* doomedContact = new Q::Contact();
    class Dropper final : public Q::ContactableObserver {
    public:
        void contactableDidChange(Q::Contactable* changed) override {
            if (changed->isGroup()) {
                // These are the test's own references to both objects, given up while setMember is
                // still running. It has to keep the group and the contact alive until its last
                // notification is done.
                changed->release();
                contact->release();
            }
        }
        Q::Contact* contact = nullptr;
    } dropper;
    dropper.contact = doomedContact;
    doomedGroup->addObserver(&dropper);
    const std::uint64_t live = Q::Debug::Instance()->LiveObjects();
    std::uint32_t capability = Q::kCapabilityMember;
    doomedGroup->setMember(doomedContact, capability);
    // Both objects were alive when live was read, and both must be gone once setMember returns.
    // The test releases nothing here because the observer already did.
    EXPECT_EQ(Q::Debug::Instance()->LiveObjects(), live - 2);
}

} // namespace
