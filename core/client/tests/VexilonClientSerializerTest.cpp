/*
 * Tests that a client's state goes through Save and Load unchanged, and that a damaged, twice
 * saved or discarded state is not applied. Most tests fill the client, save, overwrite the values
 * and then load, so that a restored value can be told from a leftover one. A counter in the
 * settings runs beside the file: a save raises it and a load sets it back to 0, and a count of 2
 * makes Load refuse.
 */
#include "core/client/VexilonClientSerializer.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/ClientStateFile.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"
#include "core/connection/ServerList.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using qvtest::readFile;

constexpr std::uint64_t kBob = 200;
constexpr std::uint64_t kCarol = 201;
constexpr long long kRoom = 300;

class VexilonClientSerializerTest : public inboundtest::InboundClientFixture {
protected:
    // A session with a contact, a group, an add-on, a balance and a waiting request.
    static void FillClient() {
        VexilonClient& c = client();
        SetOwnId(kMyId);
        c.SetReconnectKey("resume-key");
        c.SetReconnectKeyExpiry(fwk::Time(1'900'000'000));
        c.SetServerTimeDelta(fwk::Time(-3));
        c.SetServerWordSize(64);
        c.SetAcknowledgedSequence(12);
        c.packetsReceived = 17;
        // Sixteen different words, so that a lost or swapped one can show: word 15 is 0x01010101 *
        // 16 = 0x10101010, the value checked after the load.
        for (std::uint32_t i = 0; i < 16; ++i) {
            c.SessionCipher().input[i] = 0x01010101U * (i + 1);
        }
        Q::Contact* const bob = c.GetContact(kBob, true);
        bob->nickname = "Bob";
        bob->username = "bob";
        bob->statusMessage = "hi";
        bob->onlineStatus = 1;
        bob->deviceType = 3;
        bob->reputation = 1234;
        bob->avatarId = 7;
        Q::Group* const room = StoreGroup(kRoom);
        room->name = "Room";
        room->description = "Talk";
        std::uint32_t capability = 1;
        room->setMember(bob, capability);
        c.AddOns()[5] = 9;
        api::VX_SetVariableString("credits/balance", "250");
        Q::Contact* const carol = c.GetContact(kCarol, true);
        carol->nickname = "Carol";
        c.AwaitingContacts().Add(static_cast<std::int64_t>(kCarol), "please", carol);
    }

    // Changes everything that FillClient set, as a new session would.
    static void Scramble() {
        VexilonClient& c = client();
        c.SetReconnectKey("other");
        c.SetReconnectKeyExpiry(fwk::Time(0));
        c.SetServerTimeDelta(fwk::Time(0));
        c.SetServerWordSize(0);
        c.SetAcknowledgedSequence(0);
        c.packetsReceived = 0;
        c.SessionCipher() = Salsa20Context{};
        // Needs FillClient first: with false as its second argument, GetContact makes no contact
        // and returns null for an unknown id.
        c.GetContact(kBob, false)->nickname = "changed";
        StoreGroup(kRoom)->name = "gone";
        c.AddOns().clear();
        api::VX_SetVariableString("credits/balance", "0");
        c.AwaitingContacts().Clear();
    }

    static int Counter() {
        return api::VX_GetSettingInt(VexilonClientSerializer::kCounterSetting, 0);
    }

    // Must stay declared before path_, whose initializer uses it, because members are initialized
    // in the order of declaration.
    qvtest::TempFolder folder_{"qv-serializer"};
    std::string path_ = folder_.path() + "/" + clientstate::kFileName;
};

TEST_F(VexilonClientSerializerTest, SavedStateComesBackOnceAndIsWrittenAgainByteForByte) {
    FillClient();
    VexilonClientSerializer serializer(client(), path_);
    ASSERT_EQ(Counter(), 0);
    serializer.Save();
    EXPECT_EQ(Counter(), 1);
    const std::string saved = readFile(path_);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved[0], '\x02');
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mask 0777 keeps the permission bits alone. Only the owner may read or write the file,
    // which holds the reconnect key.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    Scramble();
    EXPECT_TRUE(serializer.Load());
    // Load uses the state up: the count returns to 0 and the file goes, so the same state can't be
    // applied a second time.
    EXPECT_EQ(Counter(), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_FALSE(std::filesystem::exists(path_ + clientstate::kTemporarySuffix));

    VexilonClient& c = client();
    EXPECT_EQ(c.ReconnectKey(), "resume-key");
    EXPECT_EQ(c.packetsReceived, 17U);
    EXPECT_EQ(c.ReconnectKeyExpiry().Seconds(), 1'900'000'000);
    EXPECT_EQ(c.ServerTimeDelta().Seconds(), -3);
    EXPECT_EQ(c.ServerWordSize(), 64);
    EXPECT_EQ(c.AcknowledgedSequence(), 12U);
    EXPECT_EQ(c.SessionCipher().input[15], 0x10101010U);
    EXPECT_EQ(c.OwnUserId(), kMyId);
    EXPECT_EQ(c.GetContact(kBob, false)->nickname, "Bob");
    EXPECT_EQ(StoreGroup(kRoom)->name, "Room");
    EXPECT_EQ(c.AddOns().at(5), 9U);
    EXPECT_EQ(api::VX_GetVariableInt("credits/balance"), 250);
    ASSERT_EQ(c.AwaitingContacts().requests().count(static_cast<std::int64_t>(kCarol)), 1U);
    EXPECT_EQ(c.AwaitingContacts().requests().at(kCarol)->message(), "please");

    // The restored client writes the very same file.
    serializer.Save();
    // Equal bytes need a stable order of entries and no saved value lost on the way, which also
    // covers values that have no check of their own above.
    EXPECT_EQ(readFile(path_), saved);
    EXPECT_TRUE(serializer.Load());
    // Nothing saved since: nothing to load.
    serializer.Save();
    EXPECT_TRUE(serializer.Load());
    EXPECT_FALSE(serializer.Load());
}

TEST_F(VexilonClientSerializerTest, AContactWithNothingSetIsItsIdAndAnEmptyRecord) {
    // Made as a new contact is (online status 100), then cleared.
    client().GetContact(kBob, true)->onlineStatus = 0;
    const clientstate::ClientState state = VexilonClientSerializer(client(), path_).Capture();
    // The id is kept apart from the entries, and zero or empty values add no entry, so the contact
    // is still listed.
    ASSERT_EQ(state.contacts.size(), 1U);
    EXPECT_EQ(state.contacts[0].id, kBob);
    EXPECT_EQ(state.contacts[0].entries, "");
}

TEST_F(VexilonClientSerializerTest, TwoSavesWithoutALoadApplyNothing) {
    FillClient();
    VexilonClientSerializer serializer(client(), path_);
    serializer.Save();
    serializer.Save();
    EXPECT_EQ(Counter(), 2);
    Scramble();
    EXPECT_FALSE(serializer.Load());
    // Even a refused load sets the count to 0, so that the next single save counts as 1 again.
    EXPECT_EQ(Counter(), 0);
    EXPECT_EQ(client().ReconnectKey(), "other");
}

TEST_F(VexilonClientSerializerTest, ADamagedFileChangesNothingAndIsRemoved) {
    FillClient();
    VexilonClientSerializer serializer(client(), path_);
    serializer.Save();
    const std::string saved = readFile(path_);
    Scramble();
    // Cut inside the session block: nothing of it may be applied.
    ASSERT_TRUE(clientstate::WriteFile(path_, saved.substr(0, 40)));
    EXPECT_FALSE(serializer.Load());
    EXPECT_EQ(client().ReconnectKey(), "other");
    EXPECT_EQ(client().GetContact(kBob, false)->nickname, "changed");
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_FALSE(std::filesystem::exists(path_ + clientstate::kTemporarySuffix));
}

TEST_F(VexilonClientSerializerTest, ADamagedMapInsideAWholeFileChangesNothing) {
    FillClient();
    VexilonClientSerializer serializer(client(), path_);
    // Capture hands out the state in memory, so the test can spoil one block and let Encode put a
    // well-formed file around it.
    clientstate::ClientState state = serializer.Capture();
    Scramble();
    // The misc block's last entry claims more bytes than the block holds.
    state.misc += std::string("misc.x\0\x01\x00", 9) + "short";
    // The length 9 above keeps the zero bytes, which would otherwise end the string. Its last two
    // bytes, 1 and 0, make 256 when read high byte first, against the 5 bytes of "short".
    ASSERT_TRUE(clientstate::WriteFile(path_, clientstate::Encode(state)));
    // The file was written without Save, so the count is set by hand to what one save leaves.
    // Otherwise the load could fail on the count and not on the map.
    api::VX_SetSettingInt(VexilonClientSerializer::kCounterSetting, 1);
    EXPECT_FALSE(serializer.Load());
    EXPECT_EQ(client().ReconnectKey(), "other");
    // The saved balance is 250. It stays 0, so the damage has to be found before any value is
    // applied.
    EXPECT_EQ(api::VX_GetVariableInt("credits/balance"), 0);
}

TEST_F(VexilonClientSerializerTest, DiscardDeletesTheFileAndTheCount) {
    VexilonClientSerializer serializer(client(), path_);
    serializer.Save();
    ASSERT_TRUE(std::filesystem::exists(path_));
    serializer.Discard();
    EXPECT_EQ(Counter(), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_FALSE(serializer.Load());
}

} // namespace
