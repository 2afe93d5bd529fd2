/*
 * Feeds the client random, damaged and oversized input and then checks that it still works. The
 * fixture's helpers build on one another: Below draws from a seeded generator, Number and Bytes
 * make values, MapBody nests them into map bodies, Mutate damages bytes, and RandomPacket joins
 * the results with a command and headers. Input goes in through Feed as a packet or through
 * Receive as raw bytes, which brings the packet reader into play. Each test ends with a packet
 * whose outcome is known, because surviving the input would not by itself show a working client.
 */
#include "core/api/DataMap.h"
#include "core/client/CallbackQueue.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"
#include "core/connection/ConnectionController.h"
#include "support/logging/VxLog.h"
#include "support/socket/DispatchSocket.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Random and mutated packets through the whole inbound path: whatever the server sends, the
// client neither crashes nor reads outside its buffers (the sanitizer build checks the
// latter), and it still handles a sound packet afterwards.
class InboundFuzzTest : public inboundtest::InboundClientFixture {
protected:
    // The seed is fixed and each test has its own fixture object, so with the same standard
    // library a failing run repeats exactly. An added or removed draw shifts all the values drawn
    // after it.
    std::mt19937 random_{20261212U};

    // Gives 0 to n - 1, so Below(3) is 0, 1 or 2. n must be at least 1: for 0 the subtraction
    // wraps and the whole 32-bit range is drawn.
    std::uint32_t Below(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_);
    }

    // The length is drawn as well, from 0 up to and including maxLength, so an empty string is a
    // possible result. Zero bytes can occur anywhere in it.
    std::string Bytes(std::size_t maxLength) {
        std::string out(Below(static_cast<std::uint32_t>(maxLength + 1)), '\0');
        for (char& c : out) {
            c = static_cast<char>(Below(256));
        }
        return out;
    }

    // Header and map values that are likely to matter: small numbers that can match ids and types,
    // both ends of the 32-bit signed range, the largest unsigned 64-bit number, and two texts that
    // are no number at all.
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
        // Between 0 and 5 entries, so an empty map is among the bodies.
        const std::uint32_t entries = Below(6);
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::string value;
            // At depth 0 the nested case is left out of the draw, which ends the recursion.
            // MapBody(3) therefore holds at most four maps inside one another, counting the
            // outermost.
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

    // Makes one to four edits in place: overwrite a byte, cut the tail off, or insert a byte. The
    // loop also stops once the string is empty, since Below must not be called with 0.
    void Mutate(std::string& bytes) {
        const std::uint32_t edits = 1 + Below(4);
        for (std::uint32_t i = 0; i < edits && !bytes.empty(); ++i) {
            const std::size_t at = Below(static_cast<std::uint32_t>(bytes.size()));
            switch (Below(3)) {
            case 0:
                bytes[at] = static_cast<char>(Below(256));
                break;
            case 1:
                // Drops everything from this position on; position 0 leaves nothing and so ends
                // the edits early.
                bytes.resize(at);
                break;
            default:
                bytes.insert(at, 1, static_cast<char>(Below(256)));
                break;
            }
        }
    }

    static std::string Compress(const std::string& plain) {
        // compressBound gives the worst-case length, so the output buffer is large enough for
        // whatever plain holds. The same variable then receives the length really used, and the
        // string is cut to it.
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
        // Up to six headers, drawn without regard to the command, so a handler often finds headers
        // it needs absent or filled with a value of the wrong kind. The same name can be drawn
        // twice.
        const std::uint32_t headers = Below(7);
        for (std::uint32_t i = 0; i < headers; ++i) {
            packet.SetHeader(kHeaders[Below(std::size(kHeaders))], Number());
        }
        // Four kinds of body, equally likely: raw bytes, a well-formed map, a damaged map, and a
        // compressed map. The well-formed ones matter as much as the others, since they get past
        // the parsing and reach the code behind it.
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
            // Announces a size one too small, exact, or one too large: for 20 plain bytes that is
            // 19, 20 or 21. Both the accepting path and the size check of the inflation get used
            // that way.
            packet.SetHeader("os", std::to_string(plain.size() + Below(3) - 1));
            if (Below(2) == 0) {
                // Damage is done after compressing, so it hits the compressed stream and not the
                // map within it.
                Mutate(packet.body);
            }
            break;
        }
        }
        return packet;
    }

    // Bytes as the socket hands them over: through the packet reader, the chunk joining and
    // the dispatch, as a server's packets come.
    void Receive(const std::string& bytes) {
        client().Controller().didReadData(wire_,
                                          std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0);
    }

    // Stands in for the socket the bytes came from; it is never connected.
    socketlib::DispatchSocket wire_;
};

// Counts the "CALLBACK" packets that reach it.
class CountingCallback final : public con::CallbackQueue::Callback {
public:
    // The count lives in the test and is held by reference, because the callback itself is handed
    // over to the client and cannot be asked afterwards.
    explicit CountingCallback(int& heard) : heard_(heard) {}
    void OnCallback(const Json::Value& /*root*/) override { ++heard_; }

private:
    int& heard_;
};

TEST_F(InboundFuzzTest, RandomAndMutatedPacketsNeverCrashTheClient) {
    // The state is drawn anew before each packet, because handling depends on it and an earlier
    // packet may have changed it. Group 9 is stored beforehand since Number can yield "9", which
    // lets some of the group packets get past the group lookup.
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
    // One handled and one unknown command, so that a client which answers everything alike would
    // be noticed.
    EXPECT_TRUE(Feed(Packet("TILE")));
    EXPECT_FALSE(Feed(Packet("NO SUCH COMMAND")));
}

// JsonCpp throws when a document nests deeper than its stack limit. An exception that escaped
// OnPacket would end this test, so each Feed that returns shows that it was held inside.
TEST_F(InboundFuzzTest, JsonNestedBeyondTheParsersLimitNeverLeavesTheDispatch) {
    int heard = 0;
    // Registers under the id that the bodies carry as correlation_id. This happens again after
    // each round, yet the last check wants exactly one more call, so repeated registration must
    // not lead to repeated answers.
    const auto waiting = [&] {
        client().AddCallback("7", con::CallbackQueue::Handle(new CountingCallback(heard)));
    };
    waiting();
    SetState(VexilonClient::kConnected);
    // The first four rounds use depths 999, 1000, 1001 and 1002, to hit the limit to the exact
    // level; later rounds draw from 900 to 20899.
    for (int i = 0; i < 40; ++i) {
        // Arrays and objects mixed, around and far past the parser's depth, some closed.
        const std::uint32_t depth =
            i < 4 ? 999 + static_cast<std::uint32_t>(i) : 900 + Below(20000);
        // About half the bodies begin with an outer object that names the waiting callback. It
        // adds one level to the drawn depth, so 1000 becomes 1001.
        std::string body = Below(2) == 0 ? R"({"correlation_id":"7","value":)" : "";
        std::string closers;
        for (std::uint32_t d = 0; d < depth; ++d) {
            if (Below(2) == 0) {
                body += '[';
                closers += ']';
            } else {
                body += R"({"a":)";
                closers += '}';
            }
        }
        if (Below(2) == 0) {
            // Closers are collected in the order of the openers and have to be written backwards:
            // an array holding an object collects "]}" and is closed with "}]".
            body += "1" + std::string(closers.rbegin(), closers.rend());
        }
        (void)Feed(Packet(Below(2) == 0 ? "CALLBACK" : "UPDATE", {}, body));
        // A body within the parser's depth may have reached the callback; one waits again.
        waiting();
    }
    // Still sound: the waiting callback hears a plain body.
    const int before = heard;
    // Compared with the count taken just before, because earlier rounds may already have reached a
    // callback.
    EXPECT_TRUE(Feed(Packet("CALLBACK", {}, R"({"correlation_id":"7"})")));
    EXPECT_EQ(heard, before + 1);
}

TEST_F(InboundFuzzTest, HeaderFloodsNeitherStallNorCrashTheClient) {
    // Tens of thousands of distinct names in descending order: each would go in front of all
    // the others.
    constexpr int kHeaders = 20000;
    std::vector<std::pair<std::string, std::string>> flood;
    char name[16] = {};
    for (int i = kHeaders - 1; i >= 0; --i) {
        // The zero padding makes the order of the names equal to the order of the numbers, from
        // h19999 down to h00000. Without it h9 would sort behind h10000 and the names would no
        // longer descend. Six characters and the terminator fit the buffer.
        std::snprintf(name, sizeof name, "h%05d", i);
        flood.emplace_back(name, std::to_string(i));
    }
    static const char* const kCommands[] = {"P",           "MESG",   "RESPONSE", "GROUP UPDATE",
                                            "SUB PROFILE", "AVATAR", "CALLBACK", "UNKNOWN"};
    (void)StoreGroup(9);

    // From the wire: the reader refuses the packet at its header-line limit and closes; each
    // flood comes on a fresh connection.
    const auto reconnect = [&] {
        // Set before the connection is reported, so each round starts from the same state whatever
        // the refused flood left behind.
        SetState(VexilonClient::kConnecting);
        client().Controller().didConnectToHost(wire_, "127.0.0.1", 1);
    };
    for (const char* command : kCommands) {
        reconnect();
        // With these two the text has 20002 header lines, and the final empty line ends the
        // packet.
        std::string text = std::string(command) + "\nSource-Id: 5\nGroup-ID: 9\n";
        for (const auto& [header, value] : flood) {
            text += header + ": " + value + "\n";
        }
        Receive(text + "\n");
    }
    EXPECT_TRUE(LoggedContaining(logging::kLogError, "too many header lines"));
    reconnect();
    SetState(VexilonClient::kConnected);
    Receive("P\n\n");
    // The ping came through the reader, so a next ping time other than zero shows that the new
    // connection is read normally after the refusals.
    EXPECT_NE(client().NextPingTime(), fwk::Time(0));

    // Handed over whole, as a joined packet would be: every handler reads its headers from
    // the flood.
    fwk::VexilonPacket flooded;
    // SetHeader fills the packet directly, so the reader's limit on header lines plays no part and
    // the handlers meet the full number of headers.
    for (const auto& [header, value] : flood) {
        flooded.SetHeader(header, value);
    }
    flooded.SetHeader("Source-Id", "5");
    flooded.SetHeader("Group-ID", "9");
    for (const char* command : {"MESG", "GROUP UPDATE"}) {
        SetState(VexilonClient::kConnected);
        // Each command gets a copy, because the packet is moved into Feed while the flood is
        // needed again.
        fwk::VexilonPacket packet = flooded;
        packet.command = command;
        (void)Feed(std::move(packet));
    }
    SetState(VexilonClient::kConnected);
    EXPECT_TRUE(Feed(Packet("TILE")));
}

TEST_F(InboundFuzzTest, TimestampsAtTheEdgesOfTheirRangeGiveNoNonsenseTimes) {
    // Stamps are seconds and microseconds joined by a dot. The list has the ends of the signed
    // 64-bit range, numbers beyond 64 bits, the last second of the year 9999 and the one after it,
    // negative and oversized fractions, and texts with one or both parts missing.
    static const char* const kStamps[] = {"9223372036854775807.999999",
                                          "-9223372036854775808.0",
                                          "9223372036854775807.2147483647",
                                          "-9223372036854775808.-2147483648",
                                          "99999999999999999999999.9",
                                          "18446744073709551615.18446744073709551615",
                                          "253402300799.999999",
                                          "253402300800.0",
                                          "0.-1",
                                          "-1.-1",
                                          "1.",
                                          ".5",
                                          ""};
    SetOwnId(kMyId);
    for (const char* stamp : kStamps) {
        SetState(VexilonClient::kLoggingIn);
        (void)Feed(Packet("AUTH", {{"Timestamp", stamp}}));
        // A clock before 1970 or past 9999 is no clock: the delta stays within their span.
        const std::int64_t delta = client().ServerTimeDelta().Seconds();
        // The delta is server time minus local time. With the local clock at 1700000000, server
        // times from 0 to 253402300799 give deltas from -1700000000 to 251702300799, which both
        // bounds admit. The extra second in the lower bound leaves room for a microsecond part
        // that rounds downwards.
        EXPECT_LE(delta, 253402300799) << stamp;
        EXPECT_GE(delta, -fwk::Time().Seconds() - 1) << stamp;
    }
    // Message and acknowledgement times against the widest deltas either way.
    for (const char* authStamp : {"253402300799.999999", "0.0"}) {
        SetState(VexilonClient::kLoggingIn);
        (void)Feed(Packet("AUTH", {{"Timestamp", authStamp}}));
        SetState(VexilonClient::kConnected);
        // Each of the two deltas meets each of the 13 stamps, once in a message and once in a
        // response. No resulting time is checked; the rounds have to be survived, and the packet
        // after the loops has to be handled. Note that RESPONSE spells its header in lower case.
        for (const char* stamp : kStamps) {
            (void)Feed(Packet("MESG",
                              {{"Source-Id", "5"},
                               {"Mesg-Id", "77"},
                               {"Last", "1"},
                               {"Content-Type", "text/plain"},
                               {"Timestamp", stamp}},
                              "hi"));
            (void)Feed(Packet("RESPONSE", {{"Mesg-Id", "3"}, {"timestamp", stamp}},
                              std::string("\0\0\0\0\0\0\0\x04", 8)));
        }
    }
    SetState(VexilonClient::kConnected);
    EXPECT_TRUE(Feed(Packet("TILE")));
}

} // namespace
