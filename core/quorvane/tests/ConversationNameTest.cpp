/*
 * Checks which texts pass as conversation names and which name a partner gets. The first tests
 * work on plain text: a table of accepted and refused texts, then a name put into SQL templates.
 * The fixture tests go the other way, from a group or contact through its service's account hash
 * to the finished text. A name goes between backticks in SQL as a table name, so the table of
 * cases leans on quotes, spaces and other characters that could break out of one.
 */
#include "core/quorvane/ConversationName.h"

#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/libcommon/Md5.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kHash = "0cc175b9c0f1b6a831c399e269772661";

std::string named(const std::string& rest) {
    return std::string(kHash) + rest;
}

// Each text goes through both IsValid and FromText, which must agree: a name object exists exactly
// for the texts that IsValid accepts.
TEST(ConversationNameTest, OnlyHashesDecimalIdsAndTheTwoWordsMakeAName) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The bounds show in pairs. The id -9223372036854775808 is the smallest signed 64-bit number
    // and passes, while 12345678901234567890 has 20 digits, lies above 9223372036854775807 and
    // fails. A hash id of 32 digits passes and one of 33 fails; an account part of 33 letters
    // fails too. The last case appends its zero byte as a string of length one, because a literal
    // read as a C string would end before it.
    const Case cases[] = {
        {named(" group 42"), true},
        {named(" user 7"), true},
        {named(" user -3"), true},
        {named(" group -9223372036854775808"), true},
        {named(" user 92eb5ffee6ae2fec3ad71c777531578f"), true},
        {"ABCDEF0123 user 1", true},
        {"", false},
        {kHash, false},
        {named(" user"), false},
        {named(" user "), false},
        {named(" admin 1"), false},
        {named(" group 1a"), false},
        {named(" group 12345678901234567890"), false},
        {named("  user 1"), false},
        {named(" user 1 "), false},
        {named(" user 1 2"), false},
        {named("\tuser 1"), false},
        {named(" user -"), false},
        {named(" group --1"), false},
        {named(" user 1'"), false},
        {named(" user 1`; DROP TABLE conversations; --"), false},
        {named(" user 92eb5ffee6ae2fec3ad71c777531578f0"), false},
        {"xyz user 1", false},
        {std::string(33, 'a') + " user 1", false},
        {named(" user 1") + std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConversationName::IsValid(c.text), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(ConversationName::FromText(c.text).has_value(), c.valid) << c.text;
    }
}

TEST(ConversationNameTest, SubstituteFillsEveryPlaceholder) {
    const std::optional<ConversationName> name = ConversationName::FromText(named(" user 7"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Substitute("DROP TABLE `%s`"), "DROP TABLE `" + named(" user 7") + "`");
    // Both placeholders get the same name; the backticks come from the template, and the name
    // needs them because it contains spaces.
    EXPECT_EQ(name->Substitute("UPDATE `%s` SET x = (SELECT MAX(rowid) FROM `%s`)"),
              "UPDATE `" + named(" user 7") + "` SET x = (SELECT MAX(rowid) FROM `" +
                  named(" user 7") + "`)");
}

class ConversationNameOfPartnerTest : public qvtest::ConversationFixture {};

TEST_F(ConversationNameOfPartnerTest, NamesGroupsOwnContactsAndOtherAccountsContacts) {
    const std::string account = myHash();
    // The own account's hash is the MD5 of its user name, which the expectation for bob's contact
    // below builds on.
    ASSERT_EQ(account, MD5HexDigest("alice"));

    EXPECT_EQ(ConversationName::ForPartner(group(42))->Text(), account + " group 42");
    EXPECT_EQ(ConversationName::ForPartner(contact(7))->Text(), account + " user 7");

    // A contact of another account is named by that account's hash and the contact's own.
    VX_SERVICEDATA bobData{};
    bobData.uFlags = VX_SERVICEDATA::kUserName;
    bobData.szUserName = "bob";
    ServiceHandle* const bob = api::VX_CreateService(&bobData);
    Q::Contact stranger;
    stranger.id = 9;
    stranger.setService(bob);
    // The expected text uses the contact's hash, so it has to be computed first; the id 9 does not
    // appear in the name.
    ASSERT_TRUE(stranger.updateHash());
    EXPECT_EQ(ConversationName::ForPartner(&stranger)->Text(),
              MD5HexDigest("bob") + " user " + stranger.hash());
    // The contact lives until the end of the test, so it lets go of the service before the service
    // is released.
    stranger.setService(nullptr);
    api::VX_ReleaseService(bob);
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(ConversationNameOfPartnerTest, AnAccountWithoutHashGivesNoNameAndSaysSo) {
    // With no user name there is no hash, so the refused text starts with the space before "group
    // 5".
    VX_SERVICEDATA empty{};
    ServiceHandle* const nameless = api::VX_CreateService(&empty);
    Q::Group room;
    room.id = 5;
    room.setService(nameless);

    EXPECT_FALSE(ConversationName::ForPartner(&room));
    EXPECT_FALSE(ConversationName::ForPartner(nullptr));
    // Two refusals but one error: the null partner is refused without a report.
    ASSERT_EQ(errors().size(), 1U);
    EXPECT_THAT(errors().front(), HasSubstr("Refusing conversation name \" group 5\""));
    room.setService(nullptr);
    api::VX_ReleaseService(nameless);
}

} // namespace
