/*
 * Checks how ServerList turns a text setting into hosts and ports, moves on when a connection
 * fails, and saves its entries. The parse cases call Parse directly and compare plain pairs made
 * by entriesOf. The first two fixture tests store a setting before asking serverList() for the
 * list; the last one stores none and scripts the random draws, so that the shuffled order is
 * known.
 */
#include "core/connection/ServerList.h"
#include "core/connection/RandomSource.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

Entries entriesOf(const std::vector<ServerList::Entry>& entries) {
    Entries out;
    for (const auto& entry : entries) {
        out.emplace_back(entry.host, entry.port);
    }
    return out;
}

TEST(ServerListParse, SettingTexts) {
    // A host runs up to the next colon even across a comma, but the next entry starts after the
    // first comma: "a,b:2" gives "a,b" and then "b", both with port 2. A port too large for an int
    // becomes the largest int.
    const std::pair<const char*, Entries> cases[] = {
        {"a:1,b:2", {{"a", 1}, {"b", 2}}},
        {"a:1, b:2", {{"a", 1}, {" b", 2}}},
        {"a,b:2", {{"a,b", 2}, {"b", 2}}},
        {"a:1,", {{"a", 1}}},
        {"host:", {{"host", 0}}},
        {"abc", {{"", 0}}},
        {"", {}},
        {"a: 7x,b:-3", {{"a", 7}, {"b", -3}}},
        {"a:99999999999", {{"a", 2147483647}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(entriesOf(ServerList::Parse(text)), expected) << text;
    }
}

class ServerListTest : public connectiontest::SettingsTest {};

TEST_F(ServerListTest, SettingListKeepsItsOrderAndFailsOverWithWrap) {
    setSetting(ServerList::kSetting, "a:1,b:2,c:3");
    ServerList& list = serverList();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.CurrentHost(), "a");
    EXPECT_EQ(list.CurrentPort(), 1);
    EXPECT_FALSE(list.ConnectionFailed());
    EXPECT_EQ(list.CurrentHost(), "b");
    EXPECT_FALSE(list.ConnectionFailed());
    EXPECT_TRUE(list.ConnectionFailed());
    EXPECT_EQ(list.CurrentHost(), "a");
    EXPECT_EQ(list.ToString(), "a:1,b:2,c:3");

    // The wrap made the first entry current again, so it is the one that changes.
    list.SetHost("redirect");
    list.SetPort(9);
    EXPECT_EQ(list.ToString(), "redirect:9,b:2,c:3");
    list.Reload(); // the change was not saved
    EXPECT_EQ(list.ToString(), "a:1,b:2,c:3");
    list.SetPort(5);
    list.Save();
    setSetting(ServerList::kSetting, "x:1");
    list.Reload();
    EXPECT_EQ(list.ToString(), "x:1");
    EXPECT_TRUE(list.ConnectionFailed()); // one entry always wraps
    EXPECT_EQ(list.CurrentHost(), "x");
}

TEST_F(ServerListTest, SavedListIsReadBack) {
    setSetting(ServerList::kSetting, "a:1");
    serverList().SetPort(8);
    serverList().Save();
    EXPECT_EQ(vexilon::Data::Instance()->GetSettingString(ServerList::kSetting, ""), "a:8");
}

TEST_F(ServerListTest, BuiltInListIsShuffledWithTheCGenerator) {
    std::vector<int> draws = {1, 0, 3, 2};
    std::size_t drawn = 0;
    // Must be in place before serverList(), which takes the draws; at() would throw on a fifth
    // one.
    const vexilon::ScopedRandomSource random([&] { return draws.at(drawn++); });
    ServerList& list = serverList();
    EXPECT_EQ(drawn, 4u);
    // i=1: j=1%2=1; i=2: j=0%3=0 swaps 0,2; i=3: j=3%4=3; i=4: j=2%5=2 swaps 4,2.
    std::vector<int> ports;
    for (const auto& entry : list.Entries()) {
        EXPECT_EQ(entry.host, ServerList::BuiltInHost());
        ports.push_back(entry.port);
    }
    // Starting from 443, 38535, 8080, 12345, 25257, the first swap puts 8080 in front and the
    // second exchanges 443 with 25257.
    EXPECT_EQ(ports, (std::vector<int>{8080, 38535, 25257, 12345, 443}));
    // Every port exactly once, in any order.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<int>{443, 8080, 12345, 25257, 38535}));
    // Reload neither falls back nor shuffles.
    list.Reload();
    // This test stored no setting, so the reloaded list is empty; a failure then still reports a
    // wrap.
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.CurrentHost(), "");
    EXPECT_TRUE(list.ConnectionFailed());
}

} // namespace
