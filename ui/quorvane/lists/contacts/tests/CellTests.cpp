/*
 * Checks the text, color and layout helpers of the contact and group list cells by calling them
 * directly, with no list, view or session behind them. Each test fills a zeroed record or passes
 * plain numbers, then compares the returned value. The tests share only one color constant, so
 * they can run alone and in any order.
 */
#include "core/api/Records.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"
#include "ui/quorvane/lists/contacts/GroupListItemCell.h"

#include <gtest/gtest.h>

#include <QColor>

#include <string>
#include <vector>

namespace liststest {
namespace {

using lists::ContactListItemCell;
using lists::ContactTag;

// The divisors are floats because 156 / 255 in integers would be 0 and turn the color black.
const QColor kGrey = QColor::fromRgbF(156 / 255.0F, 157 / 255.0F, 159 / 255.0F, 1.0F);

TEST(ContactListCellTest, DisplayNameFallsBackFromCustomNicknameToUserName) {
    struct Case {
        const char* custom;
        const char* nickname;
        const char* username;
        const char* expected;
    };
    // Null and empty strings both count as missing. In the third case a null custom nickname and
    // an empty nickname lead on to "bob99"; with all three missing the result is an empty string.
    for (const Case& c : std::vector<Case>{{"Boss", "bob", "bob99", "Boss"},
                                           {"", "bob", "bob99", "bob"},
                                           {nullptr, "", "bob99", "bob99"},
                                           {nullptr, nullptr, nullptr, ""}}) {
        VX_CONTACTDATA record{};
        record.szCustomNickname = c.custom;
        record.szNickname = c.nickname;
        record.szUsername = c.username;
        EXPECT_EQ(ContactListItemCell::displayName(record), QString::fromUtf8(c.expected));
    }
}

TEST(ContactListCellTest, StatusLineShowsAwaitingAcceptanceBeforeAnythingElse) {
    VX_CONTACTDATA record{};
    record.szStatusMessage = "at lunch";
    record.nOnlineStatus = 2;
    // State 256 wins over both the status message and the presence set above.
    EXPECT_EQ(ContactListItemCell::statusLine(record, 256), QStringLiteral("Awaiting Acceptance"));
    // The value is 1025, so another bit set beside 1024 must not hide the text.
    EXPECT_EQ(ContactListItemCell::statusLine(record, 1024 | 1),
              QStringLiteral("Awaiting Acceptance"));
    EXPECT_EQ(ContactListItemCell::statusLine(record, 0), QStringLiteral("at lunch"));
    // An empty message counts as none, so the line falls back to the presence, where 2 reads
    // "Away".
    record.szStatusMessage = "";
    EXPECT_EQ(ContactListItemCell::statusLine(record, 0), QStringLiteral("Away"));
}

TEST(ContactListCellTest, RoleTagsForBlockFlagsAndExactStates) {
    struct Case {
        int blockFlags;
        std::uint32_t state;
        std::vector<ContactTag> expected;
    };
    const ContactTag blocked{QStringLiteral("Blocked"), kGrey};
    const ContactTag admin{QStringLiteral("Admin"), QColor(Qt::red)};
    // Bit 1 of the block flags decides "Blocked": 1 and 3 give the tag, 2 does not. It comes
    // before the role tag. Roles are matched by the whole state, so 33 is "Owner" although it
    // contains the admin's bit 1.
    const std::vector<Case> cases = {
        {0, 0, {}},
        {1, 1, {blocked, admin}},
        {3, 0, {blocked}},
        {2, 2, {{QStringLiteral("Mod"), QColor::fromRgbF(0, 128 / 255.0F, 0, 1)}}},
        {0, 4, {{QStringLiteral("Banned"), kGrey}}},
        {0, 8, {{QStringLiteral("Silenced"), kGrey}}},
        {0, 33, {{QStringLiteral("Owner"), QColor(Qt::red)}}},
        // Combined bits and awaiting acceptance carry no role tag.
        {0, 5, {}},
        {0, 256, {}},
    };
    for (const Case& c : cases) {
        VX_CONTACTDATA record{};
        record.blockFlags = c.blockFlags;
        // The streamed numbers identify the failing case, since every case fails on the same line.
        EXPECT_EQ(ContactListItemCell::roleTags(record, c.state), c.expected)
            << c.blockFlags << "/" << c.state;
    }
}

TEST(ContactListCellTest, TagsArePlacedFromTheRightWithGreySeparators) {
    const std::vector<ContactTag> tags = {{QStringLiteral("Blocked"), kGrey},
                                          {QStringLiteral("Admin"), QColor(Qt::red)}};
    // 5.5 points per character.
    const auto measure = [](const QString& text) { return 5.5 * text.size(); };
    // Starts at a value that is no valid width, so the check below proves it was written.
    int used = -1;
    const auto placed = ContactListItemCell::placeTags(tags, 200, measure, used);
    ASSERT_EQ(placed.size(), 3U);
    EXPECT_EQ(placed[0].text, QStringLiteral("Admin"));
    // Positions run leftwards from 200: "Admin" takes 5 * 5.5 = 27.5 and starts at 172.5, the
    // separator takes 16.5 and starts at 156, "Blocked" takes 38.5 and starts at 117.5.
    EXPECT_DOUBLE_EQ(placed[0].x, 200 - 27.5);
    EXPECT_EQ(placed[1].text, QStringLiteral(" | "));
    EXPECT_EQ(placed[1].color, QColor(Qt::gray));
    EXPECT_DOUBLE_EQ(placed[1].x, 200 - 27.5 - 16.5);
    EXPECT_EQ(placed[2].text, QStringLiteral("Blocked"));
    EXPECT_DOUBLE_EQ(placed[2].x, 200 - 27.5 - 16.5 - 38.5);
    // The widths add up to 82.5, which comes back as the integer 82.
    EXPECT_EQ(used, 82);

    EXPECT_TRUE(ContactListItemCell::placeTags({}, 200, measure, used).empty());
    // With no tags the width is reset to 0, not left at the 82 of the call before.
    EXPECT_EQ(used, 0);
}

TEST(ContactListCellTest, StraplineContextsOfRowsAndCellViews) {
    EXPECT_EQ(ContactListItemCell::straplineContext(1), 3);
    // Context 3 is where the two functions differ: a row turns it into 2, a cell view into 5.
    EXPECT_EQ(ContactListItemCell::straplineContext(3), 2);
    EXPECT_EQ(ContactListItemCell::straplineContext(0), 2);
    EXPECT_EQ(ContactListItemCell::cellViewStraplineContext(1), 3);
    EXPECT_EQ(ContactListItemCell::cellViewStraplineContext(3), 5);
    EXPECT_EQ(ContactListItemCell::cellViewStraplineContext(2), 2);
}

TEST(ContactListCellTest, LinesAndAvatarGoWhereTheRowHeightPutsThem) {
    // The frame starts at y = 100 so that a helper that forgets to add the row's origin fails.
    const QRectF frame(0, 100, 300, 64);
    const auto geometry = ContactListItemCell::geometry(frame);
    EXPECT_EQ(geometry.name, QRectF(70, 103, 220, 20));
    EXPECT_EQ(geometry.status, QRectF(70, 123, 220, 20));
    // The strapline starts 2 points above the bottom of the status line, which ends at 143.
    EXPECT_EQ(geometry.strapline, QRectF(70, 141, 220, 20));
    // The 52 point avatar is centered in the 64 point row: (64 - 52) / 2 = 6, so y is 106.
    EXPECT_EQ(ContactListItemCell::avatarOrigin(frame, QSizeF(52, 52)), QPointF(6, 106));
}

TEST(GroupListCellTest, SecondLineIsTheDescriptionOrGroupChat) {
    VX_GROUPDATA record{};
    record.szName = "chess";
    record.szDescription = "";
    EXPECT_EQ(lists::GroupListItemCell::name(record), QStringLiteral("chess"));
    EXPECT_EQ(lists::GroupListItemCell::secondLine(record), QStringLiteral("Group Chat"));
    record.szDescription = "Openings & endgames";
    // The ampersand comes through as it is, neither escaped nor dropped.
    EXPECT_EQ(lists::GroupListItemCell::secondLine(record), QStringLiteral("Openings & endgames"));
}

} // namespace
} // namespace liststest
