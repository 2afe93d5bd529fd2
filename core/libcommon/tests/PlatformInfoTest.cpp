/*
 * Tests how the platform getters fill a caller's buffer and what they return, and how the client
 * id is found. The text getters are called with a null, a roomy and a too small buffer, and guard
 * bytes show whether a write ran over the end. The client id tests share a fixture that points
 * both id sources into a temporary folder, so a test decides which source exists by writing its
 * file. The last test uses the default sources instead and has to put the environment back
 * afterwards.
 */
#include "core/libcommon/PlatformInfo.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

namespace {

using namespace platforminfo;

// A buffer with guard bytes after the part the callee may use.
struct GuardedBuffer {
    // The usable size must stay within the 128 bytes of storage, or there are no guard bytes left
    // to check. Filling with '#' also leaves no terminator, so the buffer reads as a string only
    // after the callee has written a zero.
    explicit GuardedBuffer(std::size_t usable) : size(usable) {
        std::memset(bytes, '#', sizeof bytes);
    }
    [[nodiscard]] bool guardIntact() const {
        for (std::size_t n = size; n < sizeof bytes; ++n) {
            if (bytes[n] != '#') {
                return false;
            }
        }
        return true;
    }
    std::size_t size;
    char bytes[128];
};

TEST(PlatformInfoTest, JoinClientVersionTrimsOnlyTheEnds) {
    struct Case {
        const char* version;
        const char* type;
        const char* joined;
    };
    // The two parts are joined by one space and then trimmed at the outer ends. In the second case
    // the inner blanks stay: the space after 1.2, the joining space and the space before Beta make
    // three.
    const Case cases[] = {
        {"0.1.0", "Linux", "0.1.0 Linux"},
        {" \t1.2 ", " Beta\r\n", "1.2   Beta"},
        {"1.2", "", "1.2"},
        {"", "Linux", "Linux"},
        {"\n", " ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joined);
        EXPECT_EQ(JoinClientVersion(c.version, c.type), c.joined);
    }
}

TEST(PlatformInfoTest, ClientVersionNeverWritesPastTheBuffer) {
    const std::string expected = JoinClientVersion(TEST_CLIENT_VERSION, TEST_VERSION_TYPE);
    // More than three characters are needed so that the 4-byte buffer below really cuts the text.
    ASSERT_GT(expected.size(), 3u);
    // A null buffer asks for the length alone, whatever size is passed.
    EXPECT_EQ(GetClientVersion(nullptr, 64), expected.size());

    GuardedBuffer full(64);
    EXPECT_EQ(GetClientVersion(full.bytes, full.size), expected.size());
    EXPECT_EQ(std::string(full.bytes), expected);

    GuardedBuffer small(4);
    // The return value stays the full length when the text is cut, so a caller detects a cut by
    // comparing it with the buffer size. Four bytes hold three characters and the zero.
    EXPECT_EQ(GetClientVersion(small.bytes, small.size), expected.size());
    EXPECT_EQ(std::string(small.bytes), expected.substr(0, 3));
    EXPECT_TRUE(small.guardIntact());

    // With size 0 not even a terminator may be written, so the whole buffer counts as guard.
    GuardedBuffer none(0);
    EXPECT_EQ(GetClientVersion(none.bytes, none.size), expected.size());
    EXPECT_TRUE(none.guardIntact());
}

TEST(PlatformInfoTest, DeviceType) {
    EXPECT_EQ(GetDeviceType(nullptr, 32), 11u);
    GuardedBuffer buffer(32);
    EXPECT_EQ(GetDeviceType(buffer.bytes, buffer.size), 11u);
    EXPECT_STREQ(buffer.bytes, "Apple/Intel");
    // Six bytes hold "Apple" and the zero, while the result still counts all 11 characters.
    GuardedBuffer small(6);
    EXPECT_EQ(GetDeviceType(small.bytes, small.size), 11u);
    EXPECT_STREQ(small.bytes, "Apple");
    EXPECT_TRUE(small.guardIntact());
}

TEST(PlatformInfoTest, OSVersionFromKernelRelease) {
    // Three leading numbers are required and whatever follows the third is dropped. The text is
    // also held to 9 characters, so 123.456.789 loses its last two digits. A first number too
    // large for 32 bits gives Unknown, as does a missing or non-numeric part.
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"10.7.5", "10.7.5"},
        {"5.15.133.1-microsoft-standard-WSL2", "5.15.133"},
        {"123.456.789", "123.456.7"},
        {"5.15", "Unknown"},
        {"5.15-rc1", "Unknown"},
        {"6.x.1", "Unknown"},
        {"-1.2.3", "Unknown"},
        {"99999999999.1.1", "Unknown"},
        {"", "Unknown"},
    };
    for (const auto& [release, text] : cases) {
        SCOPED_TRACE(release);
        EXPECT_EQ(OSVersionFromRelease(release), text);
    }
}

TEST(PlatformInfoTest, OSVersionOfThisMachine) {
    GuardedBuffer buffer(10);
    const std::size_t length = GetOSVersion(buffer.bytes, buffer.size);
    const std::string text(buffer.bytes);
    EXPECT_EQ(length, text.size());
    EXPECT_LE(length, 9u);
    // The pattern lets a number after a dot be empty because the 9-character cut can fall right
    // behind a dot: 1234.567.8 would become "1234.567.".
    EXPECT_TRUE(text == "Unknown" || std::regex_match(text, std::regex("[0-9]+(\\.[0-9]*){0,2}")))
        << text;
    EXPECT_EQ(GetOSVersion(nullptr, 10), length);

    // Two bytes leave room for one character and the zero, yet the full length is still returned.
    GuardedBuffer small(2);
    EXPECT_EQ(GetOSVersion(small.bytes, small.size), length);
    EXPECT_EQ(std::strlen(small.bytes), 1u);
    EXPECT_TRUE(small.guardIntact());
}

TEST(PlatformInfoTest, OperatorNameIsUnknownAndReportsFailure) {
    EXPECT_FALSE(GetOperatorName(nullptr, 32));
    GuardedBuffer buffer(32);
    // The result is false even though "Unknown" fits and is written, so false here does not mean
    // that the buffer was left alone.
    EXPECT_FALSE(GetOperatorName(buffer.bytes, buffer.size));
    EXPECT_STREQ(buffer.bytes, "Unknown");
    GuardedBuffer none(0);
    EXPECT_FALSE(GetOperatorName(none.bytes, none.size));
    EXPECT_TRUE(none.guardIntact());
    GuardedBuffer small(4);
    EXPECT_FALSE(GetOperatorName(small.bytes, small.size));
    EXPECT_STREQ(small.bytes, "Unk");
    EXPECT_TRUE(small.guardIntact());
}

class ClientIdTest : public testing::Test {
protected:
    // Neither file is created here. A test starts with no machine id and no stored id until it
    // writes one.
    ClientIdTest() {
        sources.machineIdFile = directory / "machine-id";
        sources.fallbackFile = directory / "config" / "quorvane" / "client-id";
    }

    static void write(const std::filesystem::path& file, const std::string& text) {
        // An output stream does not create missing folders, so the parents come first. The
        // temporary stream is destroyed at the end of its statement, which closes the file before
        // the code under test reads it.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    static void expectClientIdForm(const std::string& id) {
        // ASSERT_EQ returns from this helper alone, which is why the helper returns void and why
        // the caller carries on after a wrong length. It also keeps substr from being asked for a
        // start past the end.
        ASSERT_EQ(id.size(), kClientIdLength);
        EXPECT_EQ(id.substr(0, 2), "MC");
        for (const char c : id.substr(2)) {
            // isdigit is undefined for negative values, hence the cast. Lower-case hex digits are
            // rejected.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
                << id;
        }
    }

    // Failure is turned into a text without the "MC" prefix, so it fails any comparison with a
    // well-formed id.
    std::string clientId() {
        char buffer[64] = {};
        if (!GetClientIdFrom(sources, buffer, sizeof buffer)) {
            return "failed";
        }
        return buffer;
    }

    // The order of these members matters: directory is initialised from temp, and the constructor
    // body then builds the source paths from directory.
    qvtest::TempFolder temp{"qv-client-id"};
    std::filesystem::path directory = temp.path();
    ClientIdSources sources;
};

TEST_F(ClientIdTest, FromMachineId) {
    write(sources.machineIdFile, "0a1b2c3d4e5f60718293a4b5c6d7e8f9\n");
    EXPECT_EQ(clientId(), "MC0A1B2C3D4E5F60718293A4B5C6D7E8F9");
    // A usable machine id must not leave a stored fallback behind.
    EXPECT_FALSE(std::filesystem::exists(sources.fallbackFile));
}

TEST_F(ClientIdTest, BufferRulesLeaveTheBufferUntouched) {
    write(sources.machineIdFile, "0a1b2c3d4e5f60718293a4b5c6d7e8f9\n");
    EXPECT_FALSE(GetClientIdFrom(sources, nullptr, 64));
    // The id has 34 characters, "MC" and 32 hex digits, so 35 bytes are the least that work.
    // Unlike the text getters, this call refuses a short buffer instead of cutting the text.
    GuardedBuffer small(34);
    EXPECT_FALSE(GetClientIdFrom(sources, small.bytes, small.size));
    EXPECT_EQ(small.bytes[0], '#');
    GuardedBuffer exact(35);
    EXPECT_TRUE(GetClientIdFrom(sources, exact.bytes, exact.size));
    EXPECT_STREQ(exact.bytes, "MC0A1B2C3D4E5F60718293A4B5C6D7E8F9");
    EXPECT_TRUE(exact.guardIntact());
}

// Without a usable machine id, a random id is drawn once and kept, owner-readable only.
TEST_F(ClientIdTest, FallbackIdIsStoredOnceAndStaysTheSame) {
    // In turn: an empty file, a word, 31 digits, 32 characters ending in a non-hex 'g', and a good
    // id followed by more text on its line.
    const char* unusable[] = {"", "uninitialized\n", "0a1b2c3d4e5f60718293a4b5c6d7e8f\n",
                              "0a1b2c3d4e5f60718293a4b5c6d7e8fg\n",
                              "0a1b2c3d4e5f60718293a4b5c6d7e8f9 trailing\n"};
    std::string first;
    for (const char* content : unusable) {
        SCOPED_TRACE(testing::PrintToString(content));
        write(sources.machineIdFile, content);
        const std::string id = clientId();
        expectClientIdForm(id);
        // The first pass draws the id. The later passes must return the same one, which shows that
        // it was read back from the fallback file.
        if (first.empty()) {
            first = id;
        }
        EXPECT_EQ(id, first);
    }
    struct stat info {};
    ASSERT_EQ(::stat(sources.fallbackFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A missing machine id file must lead to the same stored id as an unusable one.
    std::filesystem::remove(sources.machineIdFile);
    EXPECT_EQ(clientId(), first);
}

TEST_F(ClientIdTest, DamagedFallbackFileIsReplaced) {
    write(sources.fallbackFile, "garbage");
    const std::string id = clientId();
    expectClientIdForm(id);
    // The second call shows that the replacement was stored, since a newly drawn id would almost
    // surely differ.
    EXPECT_EQ(clientId(), id);
}

TEST_F(ClientIdTest, NoSourceNoId) {
    // An empty path switches the fallback off, and no machine id file was written, so nothing can
    // supply an id.
    sources.fallbackFile.clear();
    GuardedBuffer buffer(64);
    EXPECT_FALSE(GetClientIdFrom(sources, buffer.bytes, buffer.size));
    EXPECT_EQ(buffer.bytes[0], '#');
}

TEST_F(ClientIdTest, DefaultSourcesFollowTheConfigFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv, which may invalidate the pointer from getenv. After that,
    // saved serves just to tell an unset variable from an empty one.
    const std::string restore = saved == nullptr ? "" : saved;
    ::setenv("XDG_CONFIG_HOME", (directory / "xdg").c_str(), 1);
    const ClientIdSources defaults = DefaultClientIdSources();
    EXPECT_EQ(defaults.machineIdFile, "/etc/machine-id");
    EXPECT_EQ(defaults.fallbackFile, directory / "xdg" / "quorvane" / "client-id");

    // This machine's id, or a fallback kept under the test's folder.
    char buffer[64] = {};
    ASSERT_TRUE(GetClientId(buffer, sizeof buffer));
    expectClientIdForm(buffer);
    char again[64] = {};
    ASSERT_TRUE(GetClientId(again, sizeof again));
    EXPECT_STREQ(again, buffer);

    if (saved == nullptr) {
        ::unsetenv("XDG_CONFIG_HOME");
    } else {
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    }
}

} // namespace
