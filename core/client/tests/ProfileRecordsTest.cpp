/*
 * Checks the parsers that turn profile bytes into plain records, without a client or a connection.
 * A body is first split into IV, map and enciphered key; the map's entries then become a contact
 * or group record, and a group's attributes are applied to a Q::Group. Entry builds raw bytes by
 * hand, so tests can repeat keys and cut entries short, while Map goes through DataMap and can be
 * nested by using its result as a value.
 */
#include "core/client/ProfileRecords.h"
#include "core/api/DataStoreObjects.h"

#include "core/api/DataMap.h"
#include "core/api/Group.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

// One raw DataMap entry: key, zero byte, 16-bit big-endian length, value.
std::string Entry(const std::string& key, const std::string& value) {
    std::string out = key;
    out.push_back('\0');
    // High byte first. Only 16 bits of the length are written, so a value may have at most 65535
    // bytes.
    out.push_back(static_cast<char>((value.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(value.size() & 0xFF));
    return out + value;
}

std::string Map(std::initializer_list<std::pair<std::string, std::string>> entries) {
    DataMap map;
    for (const auto& [key, value] : entries) {
        map.Set(key, value);
    }
    return map.Serialise();
}

// The map has no length of its own: it is what the other two parts leave, here 40 - 8 - 16 = 16
// bytes.
TEST(SubProfileLayout, SplitsIvMapAndKey) {
    // 8 bytes of IV, 16 of map, 16 of enciphered key.
    const std::string body = std::string(8, 'i') + std::string(16, 'm') + std::string(16, 'k');
    const auto layout = vexilon::SplitSubProfileBody(body, 8, 16);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->iv, std::string(8, 'i'));
    EXPECT_EQ(layout->map, std::string(16, 'm'));
    EXPECT_EQ(layout->encipheredKey, std::string(16, 'k'));

    // A longer IV prefix: the cipher uses its first 8 bytes, the map follows all of it.
    const auto longIv = vexilon::SplitSubProfileBody("0123456789mapKK", 10, 2);
    ASSERT_TRUE(longIv);
    EXPECT_EQ(longIv->iv, "0123456789");
    EXPECT_EQ(longIv->map, "map");
    EXPECT_EQ(longIv->encipheredKey, "KK");
}

// With an IV length of 0 the key length is ignored, so 99 does no harm to a body of 3 bytes.
TEST(SubProfileLayout, WithoutIvTheWholeBodyIsTheMap) {
    const auto layout = vexilon::SplitSubProfileBody("abc", 0, 99);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->iv.empty());
    EXPECT_EQ(layout->map, "abc");
    EXPECT_TRUE(layout->encipheredKey.empty());
}

TEST(SubProfileLayout, RefusesLengthsThatDoNotFit) {
    const std::string body(40, 'x');
    struct Case {
        std::int32_t iv;
        std::int32_t key;
        bool accepted;
    };
    // The body has 40 bytes, so 8 + 32 fits exactly and leaves an empty map, while 8 + 33 is one
    // too many. IV lengths 1 and 7 would fit but are below the 8 bytes that the cipher needs. The
    // largest 32-bit values check that adding the two lengths cannot wrap round to a small sum.
    const Case cases[] = {
        {8, 32, true},
        {8, 0, true},
        {40, 0, true},
        {8, 33, false},
        {41, 0, false},
        {1, 0, false},
        {7, 4, false},
        {-8, 0, false},
        {8, -1, false},
        {std::numeric_limits<std::int32_t>::max(), 0, false},
        {8, std::numeric_limits<std::int32_t>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "IV " << c.iv << " RK " << c.key);
        EXPECT_EQ(vexilon::SplitSubProfileBody(body, c.iv, c.key).has_value(), c.accepted);
    }
}

// The mixed spellings of the keys are deliberate, and the unknown key at the end must be passed
// over without disturbing the rest.
TEST(ContactRecord, ReadsEveryKnownKeyWithoutRegardToCase) {
    const std::string bytes =
        Entry("device-type", "3") + Entry("ICON-ID", "17") + Entry("Online-Status", "2") +
        Entry("rep", "12345678901") + Entry("Username", "bob") + Entry("Status", "busy day") +
        Entry("state", "2") + Entry("Privileges", "4096") + Entry("Nickname", "Bobby") +
        Entry("contact", "1") + Entry("Custom-Nickname", "B") + Entry("Blocked", "3") +
        Entry("MESG", "hi") + Entry("Unknown", "x");
    const vexilon::ContactRecord record = vexilon::ParseContactRecord(bytes);
    EXPECT_EQ(record.deviceType, 3);
    EXPECT_EQ(record.avatarId, 17);
    EXPECT_EQ(record.onlineStatus, 2);
    // This value is above 4294967295, so it would be lost in a 32-bit field.
    EXPECT_EQ(record.reputation, 12345678901ULL);
    EXPECT_EQ(record.username, "bob");
    EXPECT_EQ(record.statusMessage, "busy day");
    // The state is kept as text, unlike the numeric fields around it.
    EXPECT_EQ(record.state, "2");
    EXPECT_EQ(record.privileges, 4096);
    EXPECT_EQ(record.nickname, "Bobby");
    EXPECT_EQ(record.contact, 1);
    EXPECT_EQ(record.customNickname, "B");
    EXPECT_EQ(record.blockFlags, 3);
    EXPECT_EQ(record.requestMessage, "hi");
    EXPECT_TRUE(record.userData.empty());
}

// Entries have no terminator after the value, so the reader must stop at the stated length;
// reading on while digits follow would give 12345.
TEST(ContactRecord, NumbersAreReadFromTheValueOnly) {
    // "12" followed directly by the next entry's key "34...": the value is "12" alone.
    const vexilon::ContactRecord record =
        vexilon::ParseContactRecord(Entry("Icon-Id", "12") + Entry("345", "x"));
    EXPECT_EQ(record.avatarId, 12);
}

TEST(ContactRecord, AnEntryRunningPastTheEndEndsTheRecord) {
    std::string bytes = Entry("Nickname", "Al") + Entry("Status", "away");
    // "Status" still claims 4 bytes but has 3 left, so the field stays absent instead of holding a
    // shortened text.
    bytes.resize(bytes.size() - 1);
    const vexilon::ContactRecord record = vexilon::ParseContactRecord(bytes);
    EXPECT_EQ(record.nickname, "Al");
    EXPECT_FALSE(record.statusMessage);
    // A key without its length bytes.
    const vexilon::ContactRecord cut =
        vexilon::ParseContactRecord(Entry("Nickname", "Al") + "Sta\0\x01"s);
    // The second entry has one of its two length bytes. The reader must stop there and keep the
    // entry before it.
    EXPECT_EQ(cut.nickname, "Al");
}

// Unlike the other contact keys these are case-sensitive. "user_data" alone carries the whole
// data, and after "user_data." the rest of the key is the path. Entries keep the order of the
// bytes.
TEST(ContactRecord, UserDataKeysMatchExactlyAndNameTheirPath) {
    const std::string bytes = Entry("user_data", "WHOLE") + Entry("user_data.ext.age", "30") +
                              Entry("USER_DATA", "ignored") + Entry("user_dataX", "ignored");
    const vexilon::ContactRecord record = vexilon::ParseContactRecord(bytes);
    ASSERT_EQ(record.userData.size(), 2U);
    EXPECT_TRUE(record.userData[0].whole);
    EXPECT_EQ(record.userData[0].value, "WHOLE");
    EXPECT_FALSE(record.userData[1].whole);
    EXPECT_EQ(record.userData[1].path, "ext.age");
    EXPECT_EQ(record.userData[1].value, "30");
}

// A length of 65535 is the most an entry can state, so it signals that the next entry of the same
// key continues the value. One byte less, 65534, ends it, and the next entry is a value of its
// own.
TEST(ContactRecord, LongUserDataContinuesInEntriesOfTheSameKey) {
    const std::string full(65535, 'a');
    const vexilon::ContactRecord joined = vexilon::ParseContactRecord(
        Entry("user_data", full) + Entry("user_data", "tail") + Entry("Nickname", "N"));
    ASSERT_EQ(joined.userData.size(), 1U);
    EXPECT_EQ(joined.userData[0].value, full + "tail");
    EXPECT_EQ(joined.nickname, "N");

    const std::string shorter(65534, 'a');
    const vexilon::ContactRecord separate =
        vexilon::ParseContactRecord(Entry("user_data", shorter) + Entry("user_data", "tail"));
    ASSERT_EQ(separate.userData.size(), 2U);
    EXPECT_EQ(separate.userData[0].value, shorter);
    EXPECT_EQ(separate.userData[1].value, "tail");

    // Two full pieces and a third: one value of all three.
    const vexilon::ContactRecord three = vexilon::ParseContactRecord(
        Entry("user_data", full) + Entry("user_data", full) + Entry("user_data", "z"));
    ASSERT_EQ(three.userData.size(), 1U);
    // Two full pieces and one byte, 131071 in all: the joined value may grow past what a single
    // entry can hold.
    EXPECT_EQ(three.userData[0].value.size(), 2U * 65535U + 1U);

    // A full piece at the very end is the whole value.
    const vexilon::ContactRecord atEnd = vexilon::ParseContactRecord(Entry("user_data", full));
    ASSERT_EQ(atEnd.userData.size(), 1U);
    EXPECT_EQ(atEnd.userData[0].value, full);
}

TEST(ProfilePaths, DeepOrLongPathsAreRefused) {
    EXPECT_TRUE(vexilon::IsAcceptablePath("ext.age"));
    EXPECT_FALSE(vexilon::IsAcceptablePath(""));
    EXPECT_FALSE(vexilon::IsAcceptablePath(std::string(1025, 'a')));
    std::string deep = "a";
    // Gives 41 steps in 81 characters, far shorter than the long path above, so it is the depth
    // that gets this one refused.
    for (int i = 0; i < 40; ++i) {
        deep += ".a";
    }
    EXPECT_FALSE(vexilon::IsAcceptablePath(deep));
}

// Keys that are numbers, "7" and "8", are members, and the named keys are fields of the group.
// Attributes sit one map deeper, and their order in the record follows the keys "1" and "2".
TEST(GroupRecord, ReadsFieldsAttributesAndMembers) {
    const std::string bytes = Map({
        {"name", "Chess"},
        {"desc", "Knights"},
        {"owner", "7"},
        {"icon-id", "12"},
        {"attributes", Map({{"1", Map({{"attribute_type", "1"}, {"data", "second"}})},
                            {"2", Map({{"attribute_type", "3"}})}})},
        {"7", Map({{"capabilities", "0"}})},
        {"8", Map({{"capabilities", "1"}})},
    });
    const vexilon::GroupRecord record = vexilon::ParseGroupRecord(bytes);
    EXPECT_EQ(record.name, "Chess");
    EXPECT_EQ(record.description, "Knights");
    EXPECT_EQ(record.ownerId, 7U);
    EXPECT_EQ(record.avatarId, 12);
    ASSERT_EQ(record.attributes.size(), 2U);
    EXPECT_EQ(record.attributes[0].type, 1);
    EXPECT_EQ(record.attributes[0].data, "second");
    EXPECT_EQ(record.attributes[1].type, 3);
    // A missing data entry stays absent, so that applying the attributes can treat it differently
    // from data that was sent.
    EXPECT_FALSE(record.attributes[1].data);
    ASSERT_EQ(record.members.size(), 2U);
    EXPECT_EQ(record.members[0].id, 7);
    EXPECT_EQ(record.members[1].id, 8);
    EXPECT_EQ(record.members[1].capabilities, 1);
}

// The last byte belongs to the value of "name", so that entry is dropped while "desc" before it is
// kept.
TEST(GroupRecord, DamagedMapKeepsWhatCameBefore) {
    std::string bytes = Map({{"desc", "d"}, {"name", "n"}});
    bytes.resize(bytes.size() - 1);
    const vexilon::GroupRecord record = vexilon::ParseGroupRecord(bytes);
    EXPECT_EQ(record.description, "d");
    EXPECT_FALSE(record.name);
}

TEST(GroupAttributes, EachTypeFillsItsField) {
    // Locals end in reverse order, so this object outlives the group declared after it.
    const vexilon::DataStoreObjects store;
    Q::Group group;
    // An old category that must be gone afterwards: attributes 20 and 24 replace the list and do
    // not add to it.
    group.categories = {99};
    const std::vector<vexilon::GroupAttribute> attributes = {
        {1, "about"},  {3, ""},   {5, "42"}, {8, "9"},  {9, "51.5"},
        {10, "-0.25"}, {11, "7"}, {12, "1"}, {13, "3"}, {20, "4"},
        {24, "6"},     {28, "1"}, {2, "x"},  {27, "y"}, {99, "z"},
    };
    // Each attribute is matched by its type number; 2, 27 and 99 change none of the fields checked
    // here. Type 13 carries two flags in one number, so 3 sets both.
    vexilon::ApplyGroupAttributes(group, attributes);
    EXPECT_EQ(group.attribute1, "about");
    EXPECT_TRUE(group.attribute3Empty);
    EXPECT_EQ(group.attribute5, 42);
    EXPECT_EQ(group.avatarId, 9);
    EXPECT_FLOAT_EQ(group.attribute9, 51.5F);
    EXPECT_FLOAT_EQ(group.attribute10, -0.25F);
    EXPECT_EQ(group.attribute11, 3U);
    EXPECT_TRUE(group.attribute12);
    EXPECT_TRUE(group.attribute13Bit0);
    EXPECT_TRUE(group.attribute13Bit1);
    EXPECT_EQ(group.categories, (std::vector<int>{4, 6}));
    EXPECT_TRUE(group.adminDelegation);

    // Absent, "0..." and empty data clear the flags again.
    vexilon::ApplyGroupAttributes(group,
                                  {{3, "x"}, {12, "0x"}, {13, "2"}, {28, "0"}, {12, std::nullopt}});
    EXPECT_FALSE(group.attribute3Empty);
    EXPECT_FALSE(group.attribute12);
    // The data is now "2", binary 10: bit 0 goes off and bit 1 stays on.
    EXPECT_FALSE(group.attribute13Bit0);
    EXPECT_TRUE(group.attribute13Bit1);
    EXPECT_FALSE(group.adminDelegation);
    // No category attribute: the list stays.
    EXPECT_EQ(group.categories, (std::vector<int>{4, 6}));
}

} // namespace
