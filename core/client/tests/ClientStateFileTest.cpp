/*
 * Pins down the saved client state as bytes and as a file. Encode and Decode turn a state into a
 * byte string and back; the string is compared with one written by hand, then cut short or damaged
 * to see what the reader refuses. WriteFile and TakeFile put such a string on disk and read it
 * back once, with the tests watching the permissions and what is left in the folder.
 */
#include "core/client/ClientStateFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

using clientstate::ClientState;

static_assert(std::endian::native == std::endian::little,
              "the fixtures are written for a little-endian machine");

// Takes int, as a value such as 0xFF does not fit a signed char in a brace list; the cast keeps
// the byte.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// Ends a list. Read as an id it is the largest 64-bit number, so no entry may use that id.
const std::string kMarker(8, '\xFF');

// A state with one of everything, and its file bytes written out by hand.
ClientState sampleState() {
    ClientState state;
    state.session = "ab";
    state.contacts = {{7, "xyz"}};
    state.groups = {{9, ""}};
    state.misc = "m";
    state.requests = {{"q", {5, ""}}};
    return state;
}

// An entry is an 8-byte id, a 4-byte length and that many bytes, with numbers low byte first; a
// request puts its own text and that text's length in front. The parts take 1 + 6 + 15 + 8 + 12 +
// 8 + 5 + 17 + 8 = 80 bytes.
const std::string kSampleFile = bytes({2}) +                 // format
                                bytes({2, 0, 0, 0}) + "ab" + // session
                                bytes({7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}) + "xyz" + kMarker +
                                bytes({9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + kMarker + // groups
                                bytes({1, 0, 0, 0}) + "m" +                             // misc
                                bytes({1, 0, 0, 0}) + "q" +                             // request
                                bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + kMarker;

TEST(ClientStateFileTest, WritesAndReadsTheLayoutByteForByte) {
    EXPECT_EQ(clientstate::Encode(sampleState()), kSampleFile);
    const auto decoded = clientstate::Decode(kSampleFile);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, sampleState());

    // Nothing in the lists: the markers follow each other.
    const std::string empty =
        bytes({2, 0, 0, 0, 0}) + kMarker + kMarker + bytes({0, 0, 0, 0}) + kMarker;
    EXPECT_EQ(clientstate::Encode(ClientState{}), empty);
    EXPECT_EQ(clientstate::Decode(empty), ClientState{});
}

TEST(ClientStateFileTest, AnIdThatLooksLikeTheEndMarkerIsLeftOut) {
    ClientState state;
    // ~0 has the same eight bytes as the marker. Written out, it would end the list early and what
    // follows would be read as groups.
    state.contacts = {{~std::uint64_t{0}, "x"}, {3, ""}};
    const auto decoded = clientstate::Decode(clientstate::Encode(state));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->contacts.size(), 1U);
    EXPECT_EQ(decoded->contacts[0].id, 3U);
}

TEST(ClientStateFileTest, ListsMayEndAtTheEndOfTheFile) {
    // Written up to the first contact, without any marker.
    const std::string cut = kSampleFile.substr(0, 1 + 4 + 2 + 8 + 4 + 3);
    const auto decoded = clientstate::Decode(cut);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->contacts.size(), 1U);
    EXPECT_TRUE(decoded->groups.empty());
    EXPECT_TRUE(decoded->misc.empty());
}

TEST(ClientStateFileTest, RefusesFilesThatAreNotWholeSnapshots) {
    // Lengths are signed, so FF FF FF FF is -1 and refused for the session. For a request the same
    // four bytes begin the end marker, which is why -2 is the case tested there. The length
    // 0x7FFFFFFF checks that the bounds test does not overflow.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"another format", bytes({3, 0, 0, 0, 0})},
        {"no session length", bytes({2, 0, 0})},
        {"negative session length", bytes({2, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"session past the end", bytes({2, 0x10, 0, 0, 0}) + "abc"},
        {"huge session length", bytes({2, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc"},
        {"contact id cut short", bytes({2, 0, 0, 0, 0, 7, 0, 0})},
        {"contact without length", bytes({2, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0})},
        {"contact past the end", bytes({2, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}) + "x"},
        {"negative contact length",
         bytes({2, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"group block past the end",
         bytes({2, 0, 0, 0, 0}) + kMarker + bytes({9, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0})},
        {"misc past the end", bytes({2, 0, 0, 0, 0}) + kMarker + kMarker + bytes({4, 0, 0, 0})},
        {"request length -2", bytes({2, 0, 0, 0, 0}) + kMarker + kMarker + bytes({0, 0, 0, 0}) +
                                  bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"request without its contact", bytes({2, 0, 0, 0, 0}) + kMarker + kMarker +
                                            bytes({0, 0, 0, 0}) + bytes({1, 0, 0, 0}) + "q"},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_FALSE(clientstate::Decode(file)) << name;
    }
}

TEST(ClientStateFileTest, EveryCutInsideAFieldIsRefused) {
    // The places where the sample may end and still be whole: after the session, after a
    // list entry or marker, after misc.
    const std::size_t whole[] = {7, 22, 30, 42, 50, 55, 72};
    for (std::size_t length = 0; length < kSampleFile.size(); ++length) {
        const bool expected =
            std::find(std::begin(whole), std::end(whole), length) != std::end(whole);
        EXPECT_EQ(clientstate::Decode(kSampleFile.substr(0, length)).has_value(), expected)
            << length;
    }
}

class ClientStateFileOnDisk : public ::testing::Test {
protected:
    static mode_t Mode(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
    }
    static void Put(const std::string& path, const std::string& content, mode_t mode) {
        // The stream is a temporary and is closed at the end of this statement. The mode is set
        // afterwards, because the one a new file gets depends on the umask.
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
    }

    qvtest::TempFolder folder_{"qv-statefile"};
    std::string path_ = folder_.path() + "/" + clientstate::kFileName;
};

TEST_F(ClientStateFileOnDisk, WritesForTheOwnerOnly) {
    ASSERT_TRUE(clientstate::WriteFile(path_, kSampleFile));
    EXPECT_EQ(Mode(path_), 0600U);

    // An older file that others could read is narrowed and replaced whole.
    Put(path_, std::string(200, 'z'), 0644);
    // The old file has 200 bytes and the new one 80, so a tail left over from the old one would
    // show in the size.
    ASSERT_TRUE(clientstate::WriteFile(path_, kSampleFile));
    EXPECT_EQ(Mode(path_), 0600U);
    EXPECT_EQ(std::filesystem::file_size(path_), kSampleFile.size());

    EXPECT_FALSE(
        clientstate::WriteFile(folder_.path() + "/missing/" + clientstate::kFileName, "x"));
}

TEST_F(ClientStateFileOnDisk, TakingTheFileLeavesNoCopyBehind) {
    const std::string temporary = path_ + clientstate::kTemporarySuffix;
    Put(temporary, "stale", 0644);
    ASSERT_TRUE(clientstate::WriteFile(path_, kSampleFile));

    const auto taken = clientstate::TakeFile(path_);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, kSampleFile);
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // Taken once only; the stale copy of an earlier run does not count as a file.
    Put(temporary, "stale", 0600);
    EXPECT_FALSE(clientstate::TakeFile(path_));
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

} // namespace
