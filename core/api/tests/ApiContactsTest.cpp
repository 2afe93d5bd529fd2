/*
 * Exercises the contact calls of the core as a caller would: a record with a flag mask goes in,
 * and the tests then look at the contact, a record filled from it, the number of "contact.changed"
 * announcements, or the updates sent to the server. Custom nicknames are also followed into the
 * profile's data map, under a key that depends on the contact's service. Reference counts are
 * checked along the way: a contact starts with one, and the test that creates it must release it.
 */
#include "core/api/ApiContacts.h"

#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Record = VX_CONTACTDATA;

class ApiContactsTest : public qvtest::ApiObjectsFixture {
protected:
    ApiContactsTest() : changed_("contact.changed") {}

    [[nodiscard]] std::size_t notifications() const { return changed_.arguments.size(); }

private:
    // Starts empty for each test, because GoogleTest builds a new fixture object every time. Tests
    // that expect an exact total, such as one announcement after the first nickname, rely on this.
    qvtest::EventRecorder changed_;
};

TEST_F(ApiContactsTest, CreateFillsQuietlyAndInfoReadsBack) {
    DataMapHandle* userData = DataMap_Create();
    Record in;
    // Sets bits 0 to 16, so that every field filled below is taken over and can be read back from
    // the contact.
    in.uFlags = 0x1FFFF;
    in.hService = myService;
    in.contactId = 12345;
    in.szCustomNickname = "Bobby";
    in.szUsername = "bob";
    in.szNickname = "Bob";
    in.szStatusMessage = "away for lunch";
    in.nOnlineStatus = 2;
    in.nDeviceType = 7;
    in.hUserData = userData;
    in.privileges = 0x40;
    in.reputation = 450;
    in.blockFlags = 3;
    in.newAvatarId = 99;
    in.bHasAvatar = true;
    Q::Contact* contact = api::VX_CreateContact(&in);
    EXPECT_EQ(contact->refCount(), 1);
    EXPECT_EQ(notifications(), 0u) << "a new contact is filled without notification";
    // One reference is the test's own from DataMap_Create, the other belongs to the contact.
    EXPECT_EQ(userData->refCount, 2u) << "the contact holds the user data";

    Record out;
    // The mask and bHasChanged get odd values beforehand, which shows that filling the record
    // leaves both as the caller set them.
    out.uFlags = 0x77;
    out.bHasChanged = true;
    api::VX_GetContactInfo(contact, &out);
    EXPECT_EQ(out.uFlags, 0x77u);
    EXPECT_TRUE(out.bHasChanged) << "the user interface's own mark";
    EXPECT_EQ(out.hService, myService);
    EXPECT_EQ(out.contactId, 12345);
    EXPECT_STREQ(out.szCustomNickname, "Bobby");
    EXPECT_STREQ(out.szUsername, "bob");
    EXPECT_STREQ(out.szNickname, "Bob");
    EXPECT_STREQ(out.szStatusMessage, "away for lunch");
    EXPECT_EQ(out.nOnlineStatus, 2);
    EXPECT_EQ(out.nDeviceType, 7);
    EXPECT_EQ(out.hUserData, userData);
    EXPECT_EQ(out.privileges, 0x40);
    EXPECT_EQ(out.reputation, 450u);
    EXPECT_EQ(out.blockFlags, 3);
    EXPECT_EQ(out.newAvatarId, 99);
    EXPECT_TRUE(out.bHasAvatar);
    EXPECT_EQ(std::string(out.szHash).size(), 32u) << "the id and service give a hash";
    // This compares two pointers, not two texts: the record borrows the contact's own hash string,
    // so szHash must not be used after the contact is gone.
    EXPECT_EQ(out.szHash, contact->hash().c_str());
    EXPECT_EQ(api::VX_GetContactId(contact), 12345);

    // Replacing the user data lets go of the old map.
    DataMapHandle* newer = DataMap_Create();
    Record replace;
    replace.uFlags = Record::kUserData;
    replace.hUserData = newer;
    // Only the user data bit is set, so the other empty fields of this record do not wipe the
    // contact. The counts move from 2 to 1 for the old map and from 1 to 2 for the new one.
    api::VX_UpdateContact(contact, &replace, true);
    EXPECT_EQ(userData->refCount, 1u);
    EXPECT_EQ(newer->refCount, 2u);

    // The last reference goes here, and the contact drops its share of the newer map with it (2 to
    // 1). The two maps still have the test's own references, released next.
    api::VX_ReleaseContact(contact);
    EXPECT_EQ(newer->refCount, 1u);
    DataMap_Release(newer);
    DataMap_Release(userData);

    Q::Contact* empty = api::VX_CreateContact(nullptr);
    EXPECT_EQ(empty->refCount(), 1);
    EXPECT_EQ(empty->service(), nullptr);
    api::VX_ReleaseContact(empty);
}

TEST_F(ApiContactsTest, WhichUpdatesNotify) {
    struct Case {
        std::uint32_t mask;
        bool notifies;
    };
    // The contact already holds every value that the record carries.
    const Case cases[] = {
        {Record::kContactId, true},
        {Record::kService, true},
        {Record::kUsername, true},
        {Record::kNickname, true},
        {Record::kStatusMessage, true},
        {Record::kUserData, true},
        {Record::kPrivileges, true},
        {Record::kBlockFlags, true},
        {Record::kCustomNickname, true},
        {Record::kAvatarId, true},
        {Record::kHasAvatar, true},
        {Record::kReputation, true},
        {Record::kOnlineStatus, false},
        {Record::kDeviceType, false},
        {0x40, false},
        {0x200, false},
        {0x400, false},
        {0x20000, false},
        {0, false},
    };
    // Id 5 and the fixture's service match the record below, so none of the masks in the table
    // brings a new value. Any announcement in the loop therefore comes from the mask alone.
    Q::Contact* contact = makeContact(5);
    Record record;
    record.hService = myService;
    record.contactId = 5;
    for (const Case& c : cases) {
        const std::size_t before = notifications();
        record.uFlags = c.mask;
        api::VX_UpdateContact(contact, &record, false);
        EXPECT_EQ(notifications() - before, c.notifies ? 1u : 0u) << std::hex << c.mask;
        // The last argument silences the update. The count is still measured from before the first
        // call, so a total of 1 after both calls means that the silent one added nothing.
        api::VX_UpdateContact(contact, &record, true);
        EXPECT_EQ(notifications() - before, c.notifies ? 1u : 0u) << "silent " << c.mask;
    }

    // Presence and device notify only when they change.
    record.uFlags = Record::kOnlineStatus | Record::kDeviceType;
    // Both bits are set but only the status differs (0 to 1), which gives one announcement.
    // Repeating the record gives none, and changing the device to 3 gives one more.
    record.nOnlineStatus = 1;
    const std::size_t before = notifications();
    api::VX_UpdateContact(contact, &record, false);
    EXPECT_EQ(notifications(), before + 1);
    EXPECT_EQ(contact->onlineStatus, 1);
    api::VX_UpdateContact(contact, &record, false);
    EXPECT_EQ(notifications(), before + 1);
    record.nDeviceType = 3;
    api::VX_UpdateContact(contact, &record, false);
    EXPECT_EQ(notifications(), before + 2);
    EXPECT_EQ(contact->deviceType, 3);
}

TEST_F(ApiContactsTest, HashFollowsIdServiceAndUsername) {
    Q::Contact* contact = makeContact(1);
    const std::string first = contact->hash();
    Record record;
    record.uFlags = Record::kNickname | Record::kStatusMessage;
    record.szNickname = "n";
    // The nickname and status message are not part of the hash, so it stays as it was. The
    // record's contactId is ignored here because its bit is not set.
    api::VX_UpdateContact(contact, &record, true);
    EXPECT_EQ(contact->hash(), first);
    record.uFlags = Record::kContactId;
    record.contactId = 2;
    // The silent flag holds back the announcement only; the hash is still worked out anew when the
    // id goes from 1 to 2.
    api::VX_UpdateContact(contact, &record, true);
    EXPECT_NE(contact->hash(), first);
    EXPECT_EQ(contact->hash().size(), 32u);
}

TEST_F(ApiContactsTest, CustomNicknameIsKeptInTheProfileBySenderId) {
    Q::Contact* contact = makeContact(12);
    api::VX_SetContactCustomNickname(contact, "Buddy");
    EXPECT_EQ(contact->customNickname, "Buddy");
    EXPECT_EQ(notifications(), 1u);
    // The key sent to the server is the path in the local map with "user_data." in front, and it
    // ends in the contact's id, 12.
    EXPECT_THAT(sentUpdates, ElementsAre(qvtest::MapEntry("user_data.extbridge.b0.12", "Buddy")));
    char* value = nullptr;
    std::uint32_t length = 0;
    DataMap_GetPathValue(api::MyProfileUserData(), "extbridge.b0.12", &value, &length);
    EXPECT_EQ(std::string(value, length), "Buddy");
    // The value was allocated for the caller, who has to free it. Its length is returned
    // separately, hence the string built from both above.
    DataMap_FreeValue(&value);

    // An empty nickname (null counts as one) removes the entry and still tells the server.
    api::VX_SetContactCustomNickname(contact, nullptr);
    EXPECT_EQ(contact->customNickname, "");
    EXPECT_EQ(sentUpdates.back(), qvtest::MapEntry("user_data.extbridge.b0.12", ""));
    // Without a buffer the call only tells the size. Zero means that nothing is left to write, not
    // even the parents of the removed entry.
    EXPECT_EQ(DataMap_Serialise(api::MyProfileUserData(), nullptr, 0), 0u);

    // No contact, or one of no service: nothing at all.
    sentUpdates.clear();
    api::VX_SetContactCustomNickname(nullptr, "x");
    Q::Contact* loose = api::VX_CreateContact(nullptr);
    api::VX_SetContactCustomNickname(loose, "x");
    // A contact without a service is refused before its own nickname is touched, so the contact
    // and the server cannot disagree.
    EXPECT_EQ(loose->customNickname, "");
    EXPECT_THAT(sentUpdates, IsEmpty());
    api::VX_ReleaseContact(loose);
}

TEST_F(ApiContactsTest, CustomNicknameOfABridgedServiceIsKeptByHash) {
    VX_SERVICETYPEDATA kind;
    ServiceTypeHandle* type = api::VX_CreateServiceType(&kind);
    VX_SERVICEDATA account;
    account.uFlags = VX_SERVICEDATA::kServiceType | VX_SERVICEDATA::kUserName;
    // The service type is what sets this service apart from the fixture's, and it switches the
    // nickname's key from the contact's id to its hash.
    account.hServiceType = type;
    account.szUserName = "me@bridge";
    ServiceHandle* bridged = api::VX_CreateService(&account);

    Record record;
    record.uFlags = Record::kService | Record::kUsername | Record::kContactId;
    record.hService = bridged;
    record.szUsername = "friend@bridge";
    // An id is given on purpose: the key below must still end in the hash and not in 12.
    record.contactId = 12;
    Q::Contact* contact = api::VX_CreateContact(&record);
    // Stops the test here if there is no full hash, since the expected key is built from it.
    ASSERT_EQ(contact->hash().size(), 32u);
    api::VX_SetContactCustomNickname(contact, "Pal");
    EXPECT_THAT(sentUpdates,
                ElementsAre(qvtest::MapEntry("user_data.extbridge.b0." + contact->hash(), "Pal")));

    api::VX_ReleaseContact(contact);
    api::VX_ReleaseService(bridged);
    api::VX_ReleaseServiceType(type);
}

TEST_F(ApiContactsTest, ReferencesAndReputationLevels) {
    Q::Contact* contact = makeContact(3, 400);
    EXPECT_EQ(api::VX_RetainContact(contact), contact);
    EXPECT_EQ(contact->refCount(), 2);
    api::VX_ReleaseContact(contact);
    EXPECT_EQ(contact->refCount(), 1);
    EXPECT_EQ(api::VX_RetainContact(nullptr), nullptr);
    api::VX_ReleaseContact(nullptr);
    EXPECT_EQ(api::VX_GetContactId(nullptr), 0);

    // 400 points is exactly where level 3 begins, as the table below shows, so the boundary
    // belongs to the higher level.
    EXPECT_EQ(api::VX_GetReputationLevel(contact), 3);
    EXPECT_EQ(api::VX_GetReputationLevel(nullptr), 0);

    // From level 1 the points double: 100 shifted left by level - 1, so level 3 needs 100 << 2 =
    // 400. Level 58 is the last that fits in 64 bits; from 59 on the result stays at the maximum
    // instead of wrapping round. Levels of 0 and below need no points.
    const std::pair<int, std::uint64_t> points[] = {
        {-1, 0},
        {0, 0},
        {1, 100},
        {2, 200},
        {3, 400},
        {58, std::uint64_t{100} << 57},
        {59, std::numeric_limits<std::uint64_t>::max()},
        {1000, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [level, expected] : points) {
        EXPECT_EQ(api::VX_GetReputationLevelPoints(level), expected) << level;
    }
}

TEST_F(ApiContactsTest, MyContactIsWhatTheServiceAnswers) {
    // The fixture's "me" is still unset, so the service has no contact to answer with; after the
    // assignment below the same call returns it.
    EXPECT_EQ(api::MyContactOf(myService), nullptr);
    me = makeContact(1);
    EXPECT_EQ(api::MyContactOf(myService), me);
    EXPECT_EQ(api::MyContactOf(nullptr), nullptr) << "nothing registered for a null service";
}

} // namespace
