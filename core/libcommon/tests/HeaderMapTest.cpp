#include "core/libcommon/HeaderMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string NameOf(std::size_t n) {
    // Varying lengths and shared prefixes, so byte order differs from numeric order.
    return "h" + std::to_string(n * 7919 % 100003);
}

std::vector<std::string> Names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t n = 0; n < count; ++n) {
        names.push_back(NameOf(n));
    }
    return names;
}

enum class Arrival { Ascending, Descending, Shuffled };

struct FillCase {
    std::size_t count;
    Arrival arrival;
};

class HeaderMapFill : public ::testing::TestWithParam<FillCase> {};

// Whatever order names arrive in, and on both sides of the length where lookups change
// method, the map iterates in byte order, finds every name and keeps one value per name.
TEST_P(HeaderMapFill, IteratesInByteOrderAndFindsEveryName) {
    const FillCase c = GetParam();
    std::vector<std::string> names = Names(c.count);
    std::sort(names.begin(), names.end());
    std::vector<std::string> arrival = names;
    if (c.arrival == Arrival::Descending) {
        std::reverse(arrival.begin(), arrival.end());
    } else if (c.arrival == Arrival::Shuffled) {
        std::shuffle(arrival.begin(), arrival.end(), std::mt19937(7));
    }

    fwk::HeaderMap map;
    for (int round = 0; round < 2; ++round) { // the second round reuses the storage
        map.Clear();
        for (const std::string& name : arrival) {
            map.Set(name, "first " + name);
        }
        for (const std::string& name : arrival) {
            map.Set(name, "v " + name); // replaces, adds nothing
        }
        ASSERT_EQ(map.size(), names.size());
        std::vector<std::string> walked;
        for (const auto& [name, value] : map) {
            EXPECT_EQ(value, "v " + std::string(name));
            walked.emplace_back(name);
        }
        EXPECT_EQ(walked, names);
        for (const std::string& name : names) {
            const auto value = map.Find(name);
            ASSERT_TRUE(value) << name;
            EXPECT_EQ(*value, "v " + name);
        }
        EXPECT_FALSE(map.Find("absent"));
        EXPECT_FALSE(map.Find(""));
    }

    // Copies compare equal however their entries are stored; erasing keeps the order.
    fwk::HeaderMap copy = map;
    EXPECT_TRUE(copy == map);
    fwk::HeaderMap sorted;
    for (const std::string& name : names) {
        sorted.Set(name, "v " + name);
    }
    EXPECT_TRUE(sorted == map);
    for (std::size_t n = 0; n < names.size(); n += 3) {
        EXPECT_TRUE(copy.Erase(names[n]));
        EXPECT_FALSE(copy.Erase(names[n]));
    }
    EXPECT_FALSE(copy == map);
    std::vector<std::string> left;
    for (const auto& entry : copy) {
        left.emplace_back(entry.first);
    }
    std::vector<std::string> expected;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n % 3 != 0) {
            expected.push_back(names[n]);
            EXPECT_TRUE(copy.Find(names[n]));
        } else {
            EXPECT_FALSE(copy.Find(names[n]));
        }
    }
    EXPECT_EQ(left, expected);
    copy.Set(names[0], "back");
    EXPECT_EQ(*copy.Find(names[0]), "back");
    EXPECT_EQ(copy.begin()->first, names[0]);

    fwk::HeaderMap moved = std::move(copy);
    EXPECT_EQ(*moved.Find(names[0]), "back");
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, HeaderMapFill,
    ::testing::Values(FillCase{5, Arrival::Descending}, FillCase{16, Arrival::Shuffled},
                      FillCase{17, Arrival::Descending}, FillCase{500, Arrival::Ascending},
                      FillCase{500, Arrival::Descending}, FillCase{500, Arrival::Shuffled}));

// A flood of names in descending order used to shift every stored entry for each new name.
// Past its first few entries a map now leaves entries where they were stored: the value found
// for an early name keeps its place through every later insertion, so no insertion moves the
// entries before it.
TEST(HeaderMap, FloodOutOfOrderMovesNoEntries) {
    constexpr std::size_t kFlood = 20000;
    constexpr std::size_t kFew = 100;
    std::vector<std::string> names = Names(kFlood);
    std::sort(names.rbegin(), names.rend());
    fwk::HeaderMap map;
    for (const std::string& name : names) { // warm the storage, so nothing reallocates
        map.Set(name, "x");
    }
    map.Clear();
    for (std::size_t n = 0; n < kFew; ++n) {
        map.Set(names[n], names[n]);
    }
    const char* early = map.Find(names[0])->data();
    for (std::size_t n = kFew; n < names.size(); ++n) {
        map.Set(names[n], "x");
        ASSERT_EQ(map.Find(names[0])->data(), early) << n;
    }
    EXPECT_EQ(*map.Find(names[0]), names[0]);
    EXPECT_EQ(map.size(), kFlood);
    EXPECT_EQ(map.begin()->first, names.back());
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

TEST(HeaderMap, LowerCasesWhileStoring) {
    fwk::HeaderMap map;
    map.SetLowerCased("Mesg-ID", "1");
    map.SetLowerCased("mesg-id", "2");
    map.SetLowerCased("A", "3");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, "a");
    EXPECT_EQ(*map.Find("mesg-id"), "2");
    EXPECT_FALSE(map.Find("Mesg-ID")); // exact lookups take lower-cased names
    EXPECT_EQ(*map.FindLowerCased("MESG-id"), "2");
}

// A reader's line stores its name as SetLowerCased would, for every name length around the
// word sizes the line path works with: only ASCII capitals become small, the bytes next to
// 'A' and 'Z' and bytes above 0x7f stay, and the value keeps its case.
TEST(HeaderMap, LineNamesAreLowerCasedAsByName) {
    const std::string alphabet = "AZ@[`{az09-\xC1\xDA\x80\xFFMesgID";
    for (std::size_t size = 1; size <= 20; ++size) {
        std::string name;
        for (std::size_t n = 0; n < size; ++n) {
            name += alphabet[(n * 5 + size) % alphabet.size()];
        }
        // Room to read past the line, as the reader guarantees for the line path.
        const std::string line = name + ": Value X\n" + std::string(32, 'Q');
        fwk::HeaderMap byLine;
        byLine.SetLowerCasedLine(line.data(), size, size + 2, 7, line.size());
        fwk::HeaderMap byName;
        byName.SetLowerCased(name, "Value X");
        ASSERT_EQ(byLine.size(), 1u) << size;
        EXPECT_EQ(byLine.begin()->first, byName.begin()->first) << size;
        EXPECT_EQ(byLine.begin()->second, "Value X") << size;
        std::string expected = name;
        for (char& c : expected) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        EXPECT_EQ(byLine.begin()->first, expected) << size;
        EXPECT_TRUE(byLine.Find(expected)) << size;
    }
}

// Header lines in the order a peer sends them, through the reader's line path: whatever the
// order, a repeated name (in another case, or sharing its first eight bytes with another)
// keeps one entry with its last value, and the map finds every name and iterates in byte
// order, also once it grows past the short maps into the long ones.
TEST(HeaderMap, LinesInAnyOrderKeepOneValuePerNameInByteOrder) {
    const std::vector<std::vector<std::string>> arrivals = {
        {"Mesg-Id: 7", "PS: 3", "From: user1", "Type: text/plain", "timestamp: 99",
         "content-type: a", "Correlation-Id: 5", "Last: 1", "content-length: 12", "MESG-ID: 8",
         "content-type: b"},
        {"z: 1",  "y: 2",  "x: 3",  "w: 4",  "v: 5",  "u: 6",  "t: 7",  "s: 8",  "r: 9",  "q: 10",
         "p: 11", "o: 12", "n: 13", "m: 14", "l: 15", "k: 16", "j: 17", "i: 18", "Z: 19", "h: 20"},
    };
    for (const std::vector<std::string>& lines : arrivals) {
        std::map<std::string, std::string> expected;
        fwk::HeaderMap map;
        for (int round = 0; round < 2; ++round) { // the second round reuses the storage
            map.Clear();
            expected.clear();
            for (const std::string& line : lines) {
                const std::size_t colon = line.find(':');
                std::string name = line.substr(0, colon);
                for (char& c : name) {
                    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                }
                expected[name] = line.substr(colon + 2);
                // Room to read past the line, as the reader guarantees for the line path.
                const std::string text = line + "\n" + std::string(32, 'Q');
                map.SetLowerCasedLine(text.data(), colon, colon + 2, line.size() - colon - 2,
                                      text.size());
            }
            std::vector<std::pair<std::string, std::string>> walked;
            for (const auto& [name, value] : map) {
                walked.emplace_back(name, value);
            }
            EXPECT_EQ(walked, (std::vector<std::pair<std::string, std::string>>(expected.begin(),
                                                                                expected.end())));
            for (const auto& [name, value] : expected) {
                ASSERT_TRUE(map.FindLowerCased(name)) << name;
                EXPECT_EQ(*map.FindLowerCased(name), value) << name;
            }
            EXPECT_FALSE(map.Find("content-"));
            fwk::HeaderMap copy = map;
            EXPECT_TRUE(copy == map);
        }
    }
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

// Lines, stores by name and erasures mixed in every order, against a plain ordered map: after
// each step the map finds every name it holds (by exact and by any-case lookup), none that it
// does not hold, and walks in byte order. The names share prefixes and first-eight-byte keys,
// and each round reuses the storage of the one before.
TEST(HeaderMap, MixedStoresAndErasuresMatchAPlainMap) {
    const std::vector<std::string> pool = {
        "mesg-id",      "ps", "from",        "type",           "timestamp",    "status",
        "last",         "os", "compression", "content-length", "content-type", "correlation-id",
        "total-length", "a",  "b",           "x-one",          "x-two",        "contentx",
        "content",      "iv", "name",        "state",          "incomplete",   "mesg-idx"};
    std::mt19937 random(7);
    fwk::HeaderMap map;
    for (int round = 0; round < 300; ++round) {
        map.Clear();
        std::map<std::string, std::string> expected;
        const int steps = 1 + static_cast<int>(random() % 24);
        for (int step = 0; step < steps; ++step) {
            const std::string& name = pool[random() % pool.size()];
            const std::string value = "v" + std::to_string(random() % 1000);
            switch (random() % 8) {
            case 0: // by name, in capitals
                map.SetLowerCased(Upper(name), value);
                expected[name] = value;
                break;
            case 1:
                EXPECT_EQ(map.Erase(name), expected.erase(name) == 1) << round << " " << name;
                break;
            default: { // a reader's line, with room to read past it
                const std::string line = name + ": " + value + "\n" + std::string(32, 'Q');
                map.SetLowerCasedLine(line.data(), name.size(), name.size() + 2, value.size(),
                                      line.size());
                expected[name] = value;
                break;
            }
            }
            ASSERT_EQ(map.size(), expected.size()) << round;
            for (const std::string& probe : pool) {
                const auto found = expected.find(probe);
                const std::optional<std::string_view> stored = map.Find(probe);
                ASSERT_EQ(stored.has_value(), found != expected.end()) << round << " " << probe;
                if (stored) {
                    EXPECT_EQ(*stored, found->second) << round << " " << probe;
                }
                EXPECT_EQ(map.FindLowerCased(Upper(probe)), stored) << round << " " << probe;
            }
        }
        std::vector<std::pair<std::string, std::string>> walked;
        for (const auto& [name, value] : map) {
            walked.emplace_back(name, value);
        }
        EXPECT_EQ(walked, (std::vector<std::pair<std::string, std::string>>(expected.begin(),
                                                                            expected.end())))
            << round;
    }
}

} // namespace
