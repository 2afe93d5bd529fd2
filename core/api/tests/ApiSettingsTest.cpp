#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// The fixtures below were computed with a separate Salsa20/20 written in Python from the
// cipher's published description (checked against the eSTREAM 128-bit test vector: key 80
// 00 .. 00, IV 0, key stream 4DFA5E48 1DA23EA0 ...), keyed with the first 16 bytes of this
// client id, "MC0123456789ABCD".
constexpr const char* kClientId = "MC0123456789ABCDEF0123456789ABCDEF";

bool fixedClientId(char* buffer, std::size_t size) {
    if (buffer == nullptr || size < std::strlen(kClientId) + 1) {
        return false;
    }
    std::strcpy(buffer, kClientId);
    return true;
}

bool otherClientId(char* buffer, std::size_t size) {
    if (buffer == nullptr || size < 35) {
        return false;
    }
    std::strcpy(buffer, "MCFFEEDDCCBBAA99887766554433221100");
    return true;
}

class ApiSettingsTest : public qvtest::StoreFixture {
protected:
    ApiSettingsTest() { api::SetClientIdSource(&fixedClientId); }
    ~ApiSettingsTest() override { api::SetClientIdSource(nullptr); }

    static std::string stored(const char* name) {
        std::array<char, 512> text{};
        const std::size_t length = api::VX_GetSettingString(name, "", text.data(), text.size());
        EXPECT_LT(length, text.size());
        return text.data();
    }

    static std::string decrypted(const char* name) {
        std::array<char, 128> text{};
        text.fill('#');
        const std::size_t length = api::VX_GetSettingEncrypted(name, "", text.data(), text.size());
        EXPECT_EQ(std::strlen(text.data()), length);
        return text.data();
    }
};

TEST_F(ApiSettingsTest, EncipheredSettingIsTheHexOfTheCipherTextAndItsNul) {
    struct Case {
        const char* name;
        const char* clear;
        const char* hex;
    };
    const Case cases[] = {
        // IV "connecti": the first 8 bytes of the name.
        {"connection.epwd", "secret", "5314dc87f8c730"},
        // A name shorter than 8 bytes: its bytes, its NUL, then zero bytes.
        {"pw", "hunter2", "a6059bc00392aee4"},
        // Longer than one 64-byte block of key stream.
        {"connection.epwd",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "4110de94fcd2513fb91f93cfbe9ca171dfe7d8912247601f9ed43d8fe272f5117e998f1bb309e586"
         "105b1733a3c7d7f60e6c9021554b5e0bda5e23414c68f6d020fcde37d6b446"},
    };
    for (const Case& c : cases) {
        api::VX_SetSettingEncrypted(c.name, c.clear);
        EXPECT_EQ(stored(c.name), c.hex) << c.name;
        EXPECT_EQ(decrypted(c.name), c.clear) << c.name;
    }
}

TEST_F(ApiSettingsTest, EncipheredSettingSurvivesARestart) {
    api::VX_SetSettingEncrypted("connection.epwd", "secret");
    restartStore();
    EXPECT_NE(readFile(settingsPath()).find("5314dc87f8c730"), std::string::npos);
    EXPECT_EQ(decrypted("connection.epwd"), "secret");
}

TEST_F(ApiSettingsTest, EmptyPasswordIsStoredAndReadAsEmpty) {
    api::VX_SetSettingEncrypted("connection.epwd", "secret");
    api::VX_SetSettingEncrypted("connection.epwd", "");
    EXPECT_EQ(stored("connection.epwd"), "");
    EXPECT_EQ(decrypted("connection.epwd"), "");
    api::VX_SetSettingEncrypted("connection.epwd", nullptr);
    EXPECT_EQ(stored("connection.epwd"), "");
    // Never set: the default is read, and an empty default is the empty text.
    EXPECT_EQ(decrypted("never.set"), "");
}

TEST_F(ApiSettingsTest, MalformedStoredValuesReadAsEmpty) {
    const char* const values[] = {
        "5",              // one character
        "5314dc87f8c73",  // odd length
        "5314dc87f8c7zz", // not hexadecimal
        "53 4dc87f8c730", // a blank inside
        "0x14dc87f8c730", // a prefix is not a digit
    };
    for (const char* value : values) {
        api::VX_SetSettingString("connection.epwd", value);
        std::array<char, 16> buffer{};
        buffer.fill('#');
        EXPECT_EQ(api::VX_GetSettingEncrypted("connection.epwd", "", buffer.data(), buffer.size()),
                  0u)
            << value;
        EXPECT_EQ(buffer[0], '\0') << value;
        EXPECT_EQ(buffer[1], '#') << value;
    }
    // Upper-case digits are still hexadecimal.
    api::VX_SetSettingString("connection.epwd", "5314DC87F8C730");
    EXPECT_EQ(decrypted("connection.epwd"), "secret");
}

TEST_F(ApiSettingsTest, DecipheringNeverWritesPastTheBuffer) {
    api::VX_SetSettingEncrypted("connection.epwd", "secret");
    struct Case {
        std::size_t size;
        const char* text; // what the buffer holds afterwards
    };
    // "secret" needs 7 bytes with its NUL.
    const Case cases[] = {{7, "secret"}, {6, ""}, {1, ""}};
    for (const Case& c : cases) {
        std::array<char, 16> buffer{};
        buffer.fill('#');
        EXPECT_EQ(api::VX_GetSettingEncrypted("connection.epwd", "", buffer.data(), c.size), 6u);
        EXPECT_STREQ(buffer.data(), c.text) << c.size;
        for (std::size_t n = c.size; n < buffer.size(); ++n) {
            ASSERT_EQ(buffer[n], '#') << "size " << c.size << " byte " << n;
        }
    }
    // Size 0 and a null buffer only ask for the length.
    std::array<char, 4> untouched{'#', '#', '#', '#'};
    EXPECT_EQ(api::VX_GetSettingEncrypted("connection.epwd", "", untouched.data(), 0), 6u);
    EXPECT_EQ(untouched[0], '#');
    EXPECT_EQ(api::VX_GetSettingEncrypted("connection.epwd", "", nullptr, 128), 6u);
}

TEST_F(ApiSettingsTest, ValueFromAnotherMachineStaysInsideTheBuffer) {
    // Another key deciphers to bytes of chance, perhaps without a NUL anywhere.
    api::VX_SetSettingEncrypted("connection.epwd",
                                "a password long enough to need more than sixteen bytes");
    api::SetClientIdSource(&otherClientId);
    std::array<char, 32> buffer{};
    buffer.fill('#');
    const std::size_t length =
        api::VX_GetSettingEncrypted("connection.epwd", "", buffer.data(), 16);
    EXPECT_LT(std::strlen(buffer.data()), 16u);
    if (length < 16) {
        EXPECT_EQ(std::strlen(buffer.data()), length);
    }
    for (std::size_t n = 16; n < buffer.size(); ++n) {
        ASSERT_EQ(buffer[n], '#') << n;
    }
}

TEST_F(ApiSettingsTest, WholeStringsUseAZeroIVAndNoNul) {
    EXPECT_EQ(api::VX_EncryptString("secret"), "6925b31c23c0");
    EXPECT_EQ(api::VX_DecryptString("6925b31c23c0"), "secret");
    EXPECT_EQ(api::VX_EncryptString(""), "");
    EXPECT_EQ(api::VX_DecryptString(""), "");
    // Bytes of every value, NULs included, come back whole.
    const std::string bytes("\0\x01\xff\x80 text\0", 11);
    EXPECT_EQ(api::VX_DecryptString(api::VX_EncryptString(bytes)), bytes);
    EXPECT_EQ(api::VX_DecryptString("6925b31c23c"), "");
    EXPECT_EQ(api::VX_DecryptString("6925b31c23cg"), "");
}

TEST_F(ApiSettingsTest, TextSettingsAreCopiedOnlyWhenTheyFit) {
    api::VX_SetSettingString("Connection/Servers/List", "host:443");
    std::array<char, 16> buffer{};
    buffer.fill('#');
    EXPECT_EQ(api::VX_GetSettingString("Connection/Servers/List", "", nullptr, 100), 8u);
    EXPECT_EQ(api::VX_GetSettingString("Connection/Servers/List", "", buffer.data(), 8), 8u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(api::VX_GetSettingString("Connection/Servers/List", "", buffer.data(), 9), 8u);
    EXPECT_STREQ(buffer.data(), "host:443");
    EXPECT_EQ(buffer[9], '#');

    // The default applies when the setting is made, and a null default is the empty text.
    EXPECT_EQ(api::VX_GetSettingString("a", "first", buffer.data(), buffer.size()), 5u);
    EXPECT_EQ(api::VX_GetSettingString("a", "second", buffer.data(), buffer.size()), 5u);
    EXPECT_STREQ(buffer.data(), "first");
    EXPECT_EQ(api::VX_GetSettingString("b", nullptr, buffer.data(), buffer.size()), 0u);
    EXPECT_STREQ(buffer.data(), "");

    api::VX_SetVariableString("connection.host", "chat.example");
    buffer.fill('#');
    EXPECT_EQ(api::VX_GetVariableString("connection.host", buffer.data(), 12), 12u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(api::VX_GetVariableString("connection.host", buffer.data(), 13), 12u);
    EXPECT_STREQ(buffer.data(), "chat.example");
}

TEST_F(ApiSettingsTest, RemovedSettingsAreLoadedAgainFromTheUserDefaults) {
    api::VX_SetSettingInt("Display/ShowAvatars", 0);
    EXPECT_EQ(api::VX_GetSettingInt("Display/ShowAvatars", 1), 0);
    api::VX_RemoveSetting("Display/ShowAvatars");
    // A new object, loaded from the stored 0 rather than made with the default.
    EXPECT_EQ(api::VX_GetSettingInt("Display/ShowAvatars", 1), 0);

    api::VX_SetSettingString("sound", "bell");
    api::VX_ClearSettings();
    std::array<char, 8> buffer{};
    EXPECT_EQ(api::VX_GetSettingString("sound", "", buffer.data(), buffer.size()), 4u);
    EXPECT_STREQ(buffer.data(), "bell");

    restartStore();
    EXPECT_EQ(api::VX_GetSettingInt("Display/ShowAvatars", 1), 0);
}

} // namespace
