/*
 * Pins down the binary form of a map and the rules for reading it back. The expected bytes are
 * mostly put together by entry() or written out as literals, so the map's writer is not checked
 * against itself. Reading adds to what the map already holds, and the tests cover how repeated
 * keys, long values and damaged data come out. The last tests build on the same form: a dotted
 * path reaches into values that are serialised maps, and an iterator walks the keys in order.
 */
#include "core/api/DataMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One entry of the binary form.
std::string entry(std::string_view key, std::string_view value) {
    std::string out(key);
    out += '\0';
    // The length takes two bytes, high byte first: 258 is written as 1, 2. A value above 65535
    // bytes would lose its upper bits, so callers cut it up first.
    out += char(value.size() >> 8);
    out += char(value.size() & 0xff);
    out += value;
    return out;
}

std::string patterned(std::size_t size) {
    std::string value(size, '\0');
    for (std::size_t n = 0; n < size; ++n) {
        // 131 is odd, so 256 neighbouring bytes all differ, and n / 256 shifts each following
        // block: byte 0 is 0, byte 256 is 1. A piece that is lost, swapped or joined at the wrong
        // place therefore changes the value.
        value[n] = char(n * 131 + n / 256);
    }
    return value;
}

TEST(DataMapTest, WritesEntriesInCaseInsensitiveKeyOrder) {
    DataMap map;
    map.Set("b", "2");
    map.Set("A", "1");
    map.Set("empty", "");
    // The keys went in as "b", "A", "empty" and come out sorted without regard to case. An empty
    // value keeps its entry, with a length of 0.
    const std::string expected = "A\0\0\x01"s
                                 "1"s
                                 "b\0\0\x01"s
                                 "2"s
                                 "empty\0\0\0"s;
    EXPECT_EQ(map.Serialise(), expected);
    EXPECT_EQ(map.GetSize(), expected.size());
}

TEST(DataMapTest, EmptyMapIsZeroBytes) {
    DataMap map;
    EXPECT_EQ(map.GetSize(), 0u);
    EXPECT_EQ(map.Serialise(), "");
}

// Long values are cut into 65535-byte pieces under the same key, never with an empty
// last piece, and joined again by the reader.
TEST(DataMapTest, LongValuesSplitAndJoin) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> pieces;
    };
    // The sizes sit around the limit: 131070 is exactly two full pieces, and 131071 needs a third
    // of one byte.
    const Case cases[] = {
        {65535, {65535}},
        {65536, {65535, 1}},
        {131070, {65535, 65535}},
        {131071, {65535, 65535, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string value = patterned(c.size);
        DataMap map;
        map.Set("k", value);
        // A key behind the long value shows that the reader finds its place again after the last
        // piece.
        map.Set("z", "after");

        std::string expected;
        std::size_t offset = 0;
        for (const std::size_t piece : c.pieces) {
            expected += entry("k", std::string_view(value).substr(offset, piece));
            offset += piece;
        }
        expected += entry("z", "after");
        const std::string form = map.Serialise();
        ASSERT_EQ(form.size(), expected.size());
        // Compared as a plain truth value, so a mismatch does not print tens of thousands of
        // bytes.
        EXPECT_TRUE(form == expected);
        EXPECT_EQ(map.GetSize(), form.size());

        DataMap back;
        EXPECT_TRUE(back.Parse(form));
        ASSERT_NE(back.Find("k"), nullptr);
        EXPECT_TRUE(*back.Find("k") == value);
        EXPECT_EQ(back.entries().size(), 2u);
    }
}

TEST(DataMapTest, ValuesKeepZeroBytes) {
    DataMap map;
    map.Set("bin", "a\0b\0"s);
    DataMap back;
    EXPECT_TRUE(back.Parse(map.Serialise()));
    EXPECT_EQ(*back.Find("bin"), "a\0b\0"s);
}

TEST(DataMapTest, AdjacentByteEqualKeysJoin) {
    DataMap map;
    // The empty piece in the middle adds nothing and does not break the run, so the third piece is
    // still appended.
    EXPECT_TRUE(map.Parse(entry("ab", "XY") + entry("ab", "") + entry("ab", "Z")));
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(*map.Find("ab"), "XYZ");
}

TEST(DataMapTest, CaseDifferentNeighbourReplaces) {
    DataMap map;
    // Joining needs keys that are equal byte for byte. "ab" is the same key as "Ab" for lookup,
    // but its value replaces the earlier one, while the first spelling stays.
    EXPECT_TRUE(map.Parse(entry("Ab", "XY") + entry("ab", "Z")));
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.entries().begin()->first, "Ab");
    EXPECT_EQ(map.entries().begin()->second, "Z");
}

TEST(DataMapTest, LaterRepetitionReplaces) {
    DataMap map;
    // The "b" in between ends the run, so the second "a" gives "3" and not "13".
    EXPECT_TRUE(map.Parse(entry("a", "1") + entry("b", "2") + entry("a", "3")));
    EXPECT_EQ(*map.Find("a"), "3");
    EXPECT_EQ(*map.Find("b"), "2");
}

TEST(DataMapTest, ParseMergesIntoExistingEntries) {
    DataMap map;
    map.Set("keep", "1");
    map.Set("Over", "old");
    // Parsing does not clear the map first: untouched keys stay, and a key that differs only in
    // case is overwritten.
    EXPECT_TRUE(map.Parse(entry("over", "new")));
    EXPECT_EQ(*map.Find("keep"), "1");
    EXPECT_EQ(*map.Find("OVER"), "new");
}

TEST(DataMapTest, ZeroByteWhereAKeyStartsEndsTheData) {
    DataMap map;
    EXPECT_TRUE(map.Parse("\0garbage"s));
    EXPECT_TRUE(map.Empty());
    // "a" is read, then the zero byte stops the parse, which counts as success; the well-formed
    // "b" behind it is ignored.
    EXPECT_TRUE(map.Parse(entry("a", "1") + "\0b\0\0\x01x"s));
    EXPECT_EQ(map.entries().size(), 1u);
}

TEST(DataMapTest, TruncatedEntriesFailAndKeepWhatWasRead) {
    const std::string good = entry("a", "1");
    const std::string cases[] = {
        "k"s,     // key without its zero byte
        "k\0"s,   // no length after the key
        "k\0\0"s, // half a length
        "k\0\0\x05"s
        "abc"s, // value runs past the end
        "k\0\xff\xff"s
        "ab"s, // a large length is checked before anything is reserved
    };
    for (const auto& tail : cases) {
        SCOPED_TRACE(testing::PrintToString(tail));
        DataMap map;
        // A false result does not mean an unchanged map: entries read before the damage stay, and
        // only the broken one is left out.
        EXPECT_FALSE(map.Parse(good + tail));
        EXPECT_EQ(map.entries().size(), 1u);
        EXPECT_EQ(*map.Find("a"), "1");
        EXPECT_EQ(map.Find("k"), nullptr);
    }
}

TEST(DataMapTest, LengthBelowOneIsAnEmptyParse) {
    DataMap map;
    const std::string form = entry("a", "1");
    EXPECT_TRUE(map.Parse(form.data(), 0));
    // A length of 0 or below means there is nothing to read and succeeds, whereas a null pointer
    // with a positive length fails.
    EXPECT_TRUE(map.Parse(form.data(), -1));
    EXPECT_TRUE(map.Empty());
    EXPECT_FALSE(map.Parse(nullptr, 4));
    EXPECT_TRUE(map.Parse(form.data(), int32_t(form.size())));
    EXPECT_EQ(*map.Find("a"), "1");
}

// An empty key would be written as a zero byte where a key starts, which ends the data:
// every later entry would be lost on reading.
TEST(DataMapTest, RefusesKeysTheFormCannotCarry) {
    DataMap map;
    EXPECT_FALSE(map.Set("", "x"));
    // On reading, the key would end at its inner zero byte, and the "b" would be taken for the
    // start of the length.
    EXPECT_FALSE(map.Set("a\0b"s, "x"));
    EXPECT_TRUE(map.Empty());
}

TEST(DataMapTest, NestedPaths) {
    DataMap map;
    map.SetPathValue("loc.lat", "1");
    // The value under "loc" is itself a serialised map with the entry "lat".
    EXPECT_EQ(map.Serialise(), entry("loc", entry("lat", "1")));

    map.SetPathValue("a.b.c", "deep");
    map.SetPathValue("a.b.d", "sibling");
    map.SetPathValue("a.top", "t");
    EXPECT_EQ(map.GetPathValue("a.b.c"), "deep");
    EXPECT_EQ(map.GetPathValue("A.B.D"), "sibling");
    EXPECT_EQ(map.GetPathValue("a.top"), "t");
    EXPECT_EQ(map.GetPathValue("missing.b"), std::nullopt);
    EXPECT_EQ(map.GetPathValue("a.b.missing"), std::nullopt);

    // Erasing the last key of a nested map removes the nested map, all the way up.
    map.SetPathValue("a.b.c", "");
    EXPECT_EQ(map.GetPathValue("a.b.d"), "sibling");
    // With its last key gone, "a.b" disappears, but "a" stays because it still holds "top".
    map.SetPathValue("a.b.d", "");
    EXPECT_EQ(map.GetPathValue("a.b"), std::nullopt);
    EXPECT_EQ(map.GetPathValue("a.top"), "t");
    map.SetPathValue("a.top", "");
    map.SetPathValue("loc.lat", "");
    EXPECT_TRUE(map.Empty());
}

TEST(DataMapTest, DamagedNestedMapReadsAsFarAsItGoes) {
    DataMap map;
    // The nested data breaks off after the key "y". The lookup still uses what was read up to
    // there, so "x" is found.
    map.Set("a", entry("x", "1") + "y\0"s);
    EXPECT_EQ(map.GetPathValue("a.x"), "1");
    EXPECT_EQ(map.GetPathValue("a.y"), std::nullopt);
}

TEST(DataMapTest, IteratorWalksKeyOrderAndEndsOnChange) {
    DataMap map;
    const std::string* key = nullptr;
    const std::string* value = nullptr;
    EXPECT_FALSE(map.Next(key, value));
    EXPECT_FALSE(map.First(key, value));

    map.Set("b", "2");
    map.Set("C", "3");
    map.Set("a", "1");
    std::vector<std::string> seen;
    for (bool more = map.First(key, value); more; more = map.Next(key, value)) {
        seen.push_back(*key + "=" + *value);
    }
    // In byte order "C" would come first; ignoring case puts it last.
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2", "C=3"}));
    EXPECT_FALSE(map.Next(key, value));

    ASSERT_TRUE(map.First(key, value));
    // Removing the entry the iterator stands on ends the walk, although "b" and "C" are still in
    // the map.
    map.Remove("a");
    EXPECT_FALSE(map.Next(key, value));
}

} // namespace
