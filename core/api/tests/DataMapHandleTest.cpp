/*
 * Exercises the C-style functions around a reference-counted map handle: lifetime, writing into a
 * caller's buffer, text and number access, iteration and dotted paths. Values are kept as text or
 * bytes, and the number functions convert on each write or read. Most tests work on the fixture's
 * map, which starts empty with a single reference. Plain reads need no clean-up by the caller,
 * while a path read hands out a buffer that goes back through DataMap_FreeValue.
 */
#include "core/api/DataMapHandle.h"
#include "core/api/LiveHandles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

class DataMapHandleTest : public testing::Test {
protected:
    ~DataMapHandleTest() override { DataMap_Release(map); }

    DataMapHandle* map = DataMap_Create();
};

TEST(DataMapHandleCountTest, LiveHandleCountFollowsCreateAndLastRelease) {
    // Counts are compared with this starting value, since other handles may be alive in the
    // process.
    const uint32_t before = api::LiveHandleCount();
    DataMapHandle* handle = DataMap_Create();
    EXPECT_EQ(handle->refCount, 1u);
    EXPECT_EQ(api::LiveHandleCount(), before + 1);
    // AddRef returns the handle it was given, now with two references, so the first release below
    // must not free it.
    EXPECT_EQ(DataMap_AddRef(handle), handle);
    DataMap_Release(handle);
    EXPECT_EQ(api::LiveHandleCount(), before + 1);
    DataMap_Release(handle);
    EXPECT_EQ(api::LiveHandleCount(), before);

    EXPECT_EQ(DataMap_AddRef(nullptr), nullptr);
    DataMap_Release(nullptr);
    EXPECT_EQ(api::LiveHandleCount(), before);
}

TEST_F(DataMapHandleTest, SerialiseWritesOnlyWhenTheBufferFits) {
    EXPECT_EQ(DataMap_Serialise(map, nullptr, 0), 0u);
    EXPECT_EQ(DataMap_SerialiseToString(map), "");

    DataMap_SetString(map, "b", "2");
    DataMap_SetString(map, "A", "1");
    // An entry is the key, a zero byte, a two-byte length and the value, here 5 bytes each and 10
    // in all. The literals are split after \x01 because a following "1" or "b" would be read as
    // part of the hex escape.
    const std::string expected = "A\0\0\x01"s
                                 "1"s
                                 "b\0\0\x01"s
                                 "2"s;
    EXPECT_EQ(DataMap_Serialise(map, nullptr, 0), expected.size());

    std::vector<char> buffer(expected.size(), 'x');
    // One byte too few: the needed size, 10, is still returned, and the buffer keeps its fill. A
    // caller can thus ask for the size first and must compare the result with its buffer's size
    // before using the bytes.
    EXPECT_EQ(DataMap_Serialise(map, buffer.data(), uint32_t(buffer.size() - 1)), expected.size());
    EXPECT_EQ(buffer, std::vector<char>(expected.size(), 'x'));
    EXPECT_EQ(DataMap_Serialise(map, buffer.data(), uint32_t(buffer.size())), expected.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
    EXPECT_EQ(DataMap_SerialiseToString(map), expected);

    DataMapHandle* copy = DataMap_Create();
    EXPECT_TRUE(DataMap_Parse(copy, buffer.data(), int32_t(buffer.size())));
    EXPECT_STREQ(DataMap_GetString(copy, "a"), "1");
    DataMap_Clear(copy);
    EXPECT_EQ(DataMap_Serialise(copy, nullptr, 0), 0u);
    DataMap_Release(copy);
}

TEST_F(DataMapHandleTest, GetValueAndString) {
    const char* value = "untouched";
    uint32_t length = 99;
    // A miss returns false and leaves both outputs as they were.
    EXPECT_FALSE(DataMap_GetValue(map, "k", &value, &length));
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(DataMap_GetString(map, "k"), nullptr);

    DataMap_SetBytes(map, "k", "a\0b", 3);
    EXPECT_TRUE(DataMap_GetValue(map, "K", &value, &length));
    EXPECT_EQ(std::string(value, length), "a\0b"s);
    // The value holds a zero byte, so reading it as a C string stops after "a"; only GetValue,
    // with its length of 3, gives the whole of it.
    EXPECT_STREQ(DataMap_GetString(map, "k"), "a");

    // One key whatever the case of later writes; the first spelling stays.
    DataMap_SetString(map, "Name", "x");
    DataMap_SetString(map, "name", "y");
    const char* key = nullptr;
    // The first entry is "k", since keys sort without regard to case; in byte order "Name" would
    // come before it.
    ASSERT_TRUE(DataMap_First(map, &key, &value, &length));
    ASSERT_TRUE(DataMap_Next(map, &key, &value, &length));
    EXPECT_STREQ(key, "Name");
    EXPECT_EQ(std::string(value, length), "y");
    EXPECT_FALSE(DataMap_Next(map, &key, &value, &length));

    // A null text is stored as an empty value, which reads differently from a missing key: ""
    // against a null pointer.
    DataMap_SetString(map, "null", nullptr);
    EXPECT_STREQ(DataMap_GetString(map, "null"), "");
    DataMap_Remove(map, "NULL");
    EXPECT_EQ(DataMap_GetString(map, "null"), nullptr);
}

TEST_F(DataMapHandleTest, NumbersAreWrittenInDecimal) {
    DataMap_SetInt(map, "i", -42);
    // The smallest 64-bit number has no positive counterpart, so a conversion that simply negates
    // it would overflow.
    DataMap_SetInt64(map, "l", std::numeric_limits<int64_t>::min());
    EXPECT_STREQ(DataMap_GetString(map, "i"), "-42");
    EXPECT_STREQ(DataMap_GetString(map, "l"), "-9223372036854775808");
    DataMap_SetInt(map, "i", 7);
    EXPECT_STREQ(DataMap_GetString(map, "i"), "7");
}

// Leading white space and one sign are accepted, and reading stops at the first character that is
// not a digit. Numbers out of range are clamped to the nearest int instead of wrapping, even those
// too long for 64 bits.
TEST_F(DataMapHandleTest, GetIntReadsLikeAtoi) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"12ab", 12},
        {" \t-7", -7},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT_MIN},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        DataMap_SetString(map, "n", text);
        EXPECT_EQ(DataMap_GetInt(map, "n"), expected);
    }
    EXPECT_EQ(DataMap_GetInt(map, "absent"), 0);
}

// A minus sign negates modulo 2^64, so "-1" becomes the largest value, while a magnitude that does
// not fit gives the largest value whatever its sign. 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so a detour through floating point would show.
TEST_F(DataMapHandleTest, GetUInt64ReadsLikeStrtoull) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const std::pair<const char*, uint64_t> cases[] = {
        {"18446744073709551615", kMax},
        {"18446744073709551616", kMax},
        {"-18446744073709551616", kMax},
        {"-1", kMax},
        {" 12x", 12},
        {"x12", 0},
        {"9007199254740993", 9007199254740993ull},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        DataMap_SetString(map, "n", text);
        EXPECT_EQ(DataMap_GetUInt64(map, "n"), expected);
    }
    EXPECT_EQ(DataMap_GetUInt64(map, "absent"), 0u);
}

TEST_F(DataMapHandleTest, IteratorOuts) {
    const char* key = nullptr;
    const char* value = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(DataMap_First(map, &key, &value, &length));
    EXPECT_FALSE(DataMap_Next(map, &key, &value, &length));

    DataMap_SetString(map, "b", "22");
    DataMap_SetString(map, "a", "1");
    ASSERT_TRUE(DataMap_First(map, &key, &value, &length));
    EXPECT_STREQ(key, "a");
    EXPECT_EQ(std::string(value, length), "1");
    // Null outputs are skipped, yet the walk still moves on: the length is that of "22".
    ASSERT_TRUE(DataMap_Next(map, nullptr, nullptr, &length));
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(DataMap_Next(map, &key, &value, &length));

    ASSERT_TRUE(DataMap_First(map, &key, &value, &length));
    // Adding a key ends the walk, although "b" and "c" would still be to come. A caller that
    // changes the map has to start again with First.
    DataMap_SetString(map, "c", "3");
    EXPECT_FALSE(DataMap_Next(map, &key, &value, &length));
}

TEST_F(DataMapHandleTest, PathValues) {
    DataMap_SetPathValue(map, "loc.lat", "5", 1);
    const char* nested = nullptr;
    uint32_t length = 0;
    // The outer key holds a whole map in serialised form, so it can be parsed like any other.
    ASSERT_TRUE(DataMap_GetValue(map, "loc", &nested, &length));
    DataMapHandle* inner = DataMap_Create();
    EXPECT_TRUE(DataMap_Parse(inner, nested, int32_t(length)));
    EXPECT_EQ(DataMap_GetInt(inner, "lat"), 5);
    DataMap_Release(inner);

    char* buffer = nullptr;
    DataMap_GetPathValue(map, "loc.lat", &buffer, &length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], '5');
    // The buffer has a closing zero byte that the reported length of 1 leaves out.
    EXPECT_EQ(buffer[1], '\0');
    // Freeing also clears the caller's pointer, which is why a second call finds nothing to do.
    DataMap_FreeValue(&buffer);
    EXPECT_EQ(buffer, nullptr);
    DataMap_FreeValue(&buffer);
    DataMap_FreeValue(nullptr);

    char marker = 'm';
    buffer = &marker;
    length = 9;
    // On a miss only the length is written, as 0, and the pointer keeps its old value. Callers
    // must therefore look at the length, or start from a null pointer, before they use or free the
    // buffer.
    DataMap_GetPathValue(map, "gone.lat", &buffer, &length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, &marker);
    length = 9;
    DataMap_GetPathValue(map, "loc.lon", &buffer, &length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, &marker);

    // An empty value erases "lat"; that leaves "loc" without entries, so it goes too and the map
    // is empty.
    DataMap_SetPathValue(map, "loc.lat", nullptr, 0);
    EXPECT_EQ(DataMap_Serialise(map, nullptr, 0), 0u);
}

TEST(DataMapHandleNullTest, NullHandleAndKeysAreHarmless) {
    EXPECT_FALSE(DataMap_Parse(nullptr, "a\0\0\0", 4));
    DataMap_Clear(nullptr);
    EXPECT_EQ(DataMap_Serialise(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(DataMap_GetString(nullptr, "k"), nullptr);
    EXPECT_EQ(DataMap_GetInt(nullptr, "k"), 0);
    DataMap_SetString(nullptr, "k", "v");
    uint32_t length = 7;
    // Even without a map the length is reset, so it never keeps a stale value here.
    DataMap_GetPathValue(nullptr, "a.b", nullptr, &length);
    EXPECT_EQ(length, 0u);

    DataMapHandle* map = DataMap_Create();
    // Writes under a null or an empty key are dropped without an error; the size of 0 below shows
    // that neither was stored.
    DataMap_SetString(map, nullptr, "v");
    DataMap_SetString(map, "", "v");
    EXPECT_EQ(DataMap_GetString(map, nullptr), nullptr);
    EXPECT_EQ(DataMap_Serialise(map, nullptr, 0), 0u);
    DataMap_Release(map);
}

} // namespace
