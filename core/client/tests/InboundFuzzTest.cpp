#include "core/api/DataMap.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Random and mutated packets through the whole inbound path: whatever the server sends, the
// client neither crashes nor reads outside its buffers (the sanitizer build checks the
// latter), and it still handles a sound packet afterwards.
class InboundFuzzTest : public inboundtest::InboundClientFixture {
protected:
    std::mt19937 random_{20261212U};

    std::uint32_t Below(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_);
    }

    std::string Bytes(std::size_t maxLength) {
        std::string out(Below(static_cast<std::uint32_t>(maxLength + 1)), '\0');
        for (char& c : out) {
            c = static_cast<char>(Below(256));
        }
        return out;
    }

    std::string Number() {
        static const char* const kNumbers[] = {
            "0", "1",   "4",   "8",     "16",         "-1",          "7",
            "9", "100", "250", "65535", "2147483647", "-2147483648", "18446744073709551615",
            "x", ""};
        return kNumbers[Below(std::size(kNumbers))];
    }

    // A DataMap whose values are numbers, nested maps or raw bytes.
    std::string MapBody(int depth) {
        static const char* const kKeys[] = {"Sub-Id",
                                            "contacts",
                                            "group_sub",
                                            "gmissed",
                                            "blocked",
                                            "CONTACT_ADD",
                                            "user_data",
                                            "user_data.ext.age",
                                            "user_acl",
                                            "addons",
                                            "achievements_disabled",
                                            "Nickname",
                                            "Status",
                                            "notify",
                                            "rep",
                                            "Privileges",
                                            "Icon-Id",
                                            "nt",
                                            "Group-Id",
                                            "Type",
                                            "Contact-Id",
                                            "State",
                                            "Name",
                                            "Desc",
                                            "Owner",
                                            "icon-id",
                                            "name",
                                            "desc",
                                            "owner",
                                            "attributes",
                                            "attribute_type",
                                            "data",
                                            "capabilities",
                                            "contact",
                                            "state",
                                            "Online-Status",
                                            "Username",
                                            "MESG",
                                            "5",
                                            "9",
                                            "100",
                                            "0"};
        DataMap map;
        const std::uint32_t entries = Below(6);
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::string value;
            switch (depth > 0 ? Below(3) : Below(2)) {
            case 0:
                value = Number();
                break;
            case 1:
                value = Bytes(24);
                break;
            default:
                value = MapBody(depth - 1);
                break;
            }
            map.Set(kKeys[Below(std::size(kKeys))], value);
        }
        return map.Serialise();
    }

    void Mutate(std::string& bytes) {
        const std::uint32_t edits = 1 + Below(4);
        for (std::uint32_t i = 0; i < edits && !bytes.empty(); ++i) {
            const std::size_t at = Below(static_cast<std::uint32_t>(bytes.size()));
            switch (Below(3)) {
            case 0:
                bytes[at] = static_cast<char>(Below(256));
                break;
            case 1:
                bytes.resize(at);
                break;
            default:
                bytes.insert(at, 1, static_cast<char>(Below(256)));
                break;
            }
        }
    }

    static std::string Compress(const std::string& plain) {
        uLongf size = compressBound(static_cast<uLong>(plain.size()));
        std::string out(size, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()));
        out.resize(size);
        return out;
    }

    fwk::VexilonPacket RandomPacket() {
        static const char* const kCommands[] = {"P",
                                                "MESG",
                                                "RESPONSE",
                                                "GROUP ADMIN",
                                                "GROUP UPDATE",
                                                "SUB PROFILE",
                                                "SUB PROFILE QUERY RESULT",
                                                "TILE",
                                                "THROTTLE",
                                                "URL",
                                                "AVATAR",
                                                "BALANCE QUERY RESULT",
                                                "BALANCE CHANGED",
                                                "NP",
                                                "GET IMAGE RESP",
                                                "COMMAND RESP",
                                                "UNKNOWN",
                                                ""};
        static const char* const kHeaders[] = {"Mesg-Id",      "Correlation-Id",
                                               "Source-Id",    "Target-Id",
                                               "Last",         "Hist",
                                               "Total-Length", "Timestamp",
                                               "name",         "Content-Type",
                                               "Type",         "timestamp",
                                               "Group-ID",     "Target-ID",
                                               "Source-ID",    "Action",
                                               "IV",           "RK",
                                               "Last-Online",  "BALANCE",
                                               "Compression",  "os"};
        fwk::VexilonPacket packet(kCommands[Below(std::size(kCommands))]);
        const std::uint32_t headers = Below(7);
        for (std::uint32_t i = 0; i < headers; ++i) {
            packet.SetHeader(kHeaders[Below(std::size(kHeaders))], Number());
        }
        switch (Below(4)) {
        case 0:
            packet.body = Bytes(64);
            break;
        case 1:
            packet.body = MapBody(3);
            break;
        case 2:
            packet.body = MapBody(3);
            Mutate(packet.body);
            break;
        default: {
            const std::string plain = MapBody(2);
            packet.body = Compress(plain);
            packet.SetHeader("Compression", "1");
            packet.SetHeader("os", std::to_string(plain.size() + Below(3) - 1));
            if (Below(2) == 0) {
                Mutate(packet.body);
            }
            break;
        }
        }
        return packet;
    }
};

TEST_F(InboundFuzzTest, RandomAndMutatedPacketsNeverCrashTheClient) {
    static const int kStates[] = {VexilonClient::kLoggingIn,    VexilonClient::kSyncContacts,
                                  VexilonClient::kSyncMessages, VexilonClient::kConnected,
                                  VexilonClient::kResuming,     VexilonClient::kSaving};
    (void)StoreGroup(9);
    for (int i = 0; i < 3000; ++i) {
        SetState(kStates[Below(std::size(kStates))]);
        (void)Feed(RandomPacket());
    }
    // The client is still sound: a plain packet is handled.
    SetState(VexilonClient::kConnected);
    EXPECT_TRUE(Feed(Packet("TILE")));
    EXPECT_FALSE(Feed(Packet("NO SUCH COMMAND")));
}

} // namespace
