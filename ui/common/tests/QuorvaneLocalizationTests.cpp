/*
 * Checks the English texts behind status, device and localized-string lookups, the way numbers are
 * put into those texts, and the account level worked out from privilege bits. The table-driven
 * tests stream the input into the failure message, so a failing row can be told from its
 * neighbours. The account level test runs on a store fixture because the level is read from a
 * stored variable, not passed in.
 */
#include "core/api/ApiVariables.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/AccountLevel.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/QuorvaneLocalization.h"

#include "ui/common/tests/QStringPrinter.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using ui::QuorvaneLocalization;

// One row: the number handed to the lookup and the text expected back. The text becomes a QString
// before the comparison, so contents are compared and not pointers.
struct Case {
    int value = 0;
    const char* text = nullptr;
};

TEST(QuorvaneLocalization, ConnectionStates) {
    // The last four rows cover numbers without a state: 45 lies between 40 and 50 but is not
    // rounded to a neighbour, and 1, -10 and 170 fall outside the known values too.
    const Case cases[] = {
        {0, "Offline"},
        {10, "Dialing..."},
        {20, "Resolving..."},
        {30, "Connecting..."},
        {35, "Requesting proxy..."},
        {38, "Registering..."},
        {40, "Logging in..."},
        {50, "Synchronizing contacts..."},
        {60, "Synchronizing groups..."},
        {70, "Synchronizing messages..."},
        {100, "Connected"},
        {110, "Logging out..."},
        {120, "Hanging up..."},
        {130, "Reconnect Pending..."},
        {140, "Resuming session..."},
        {150, "Loading..."},
        {160, "Saving..."},
        {45, "Unknown"},
        {1, "Unknown"},
        {-10, "Unknown"},
        {170, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuorvaneLocalization::stringForConnectionState(c.value), QString(c.text))
            << c.value;
    }
}

TEST(QuorvaneLocalization, OnlineStatuses) {
    const Case cases[] = {
        {0, "Offline"}, {1, "Online"},  {2, "Away"},    {3, "Invisible"}, {5, "Busy"},
        {9, "Idle"},    {4, "Unknown"}, {6, "Unknown"}, {100, "Unknown"}, {-1, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuorvaneLocalization::stringForOnlineStatus(c.value), QString(c.text)) << c.value;
    }
}

TEST(QuorvaneLocalization, DeviceTypesAndTypesWithoutName) {
    const Case cases[] = {
        {1, "Bot"},  {2, "PC"},      {3, "Mobile"}, {4, "Mac"},         {5, "iPhone"},
        {6, "iPad"}, {7, "Android"}, {9, "WP7"},    {10, "BlackBerry"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuorvaneLocalization::stringForDeviceType(c.value), QString(c.text)) << c.value;
    }
    // A number without a device name gives a null string here, not "Unknown" as in the two lookups
    // above. isNull is tested because a QString comparison treats null and empty as equal.
    for (const int unnamed : {8, 0, 11, -1}) {
        EXPECT_TRUE(QuorvaneLocalization::stringForDeviceType(unnamed).isNull()) << unnamed;
    }
}

TEST(LocalizedStrings, EveryKeyOnceWithAText) {
    std::set<std::string> keys;
    for (const ui::LocalizedEntry& entry : ui::LocalizedStringTable()) {
        // A null pointer must end the test here: strlen and the std::string made for the set would
        // both read through it.
        ASSERT_NE(entry.key, nullptr);
        ASSERT_NE(entry.text, nullptr);
        EXPECT_NE(std::strlen(entry.text), 0U) << entry.key;
        // insert returns false in second when the key is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(keys.insert(entry.key).second) << "twice in the table: " << entry.key;
    }
}

TEST(LocalizedStrings, KeysWithoutEntryGiveTheKeyOrTheEnglishText) {
    EXPECT_EQ(ui::LocalizedString("relative time - an hour ago"), QString("about an hour ago"));
    EXPECT_EQ(ui::LocalizedString("No such key: ü"), QString::fromUtf8("No such key: ü"));
    // The second argument is returned only when the key has no entry; in the next check the entry
    // exists and wins over "ignored".
    EXPECT_EQ(ui::LocalizedString("no such key", "English"), QString("English"));
    EXPECT_EQ(ui::LocalizedString("relative time - just now", "ignored"), QString("just now"));
}

TEST(LocalizedStrings, TakingRightsAwayIsWrittenOutWithBothNames) {
    // The chat log puts the two names where "(SOURCE)" and "(TARGET)" stand.
    QString line = ui::LocalizedString("reset");
    line.replace(QStringLiteral("(SOURCE)"), QStringLiteral("Demo User"));
    line.replace(QStringLiteral("(TARGET)"), QStringLiteral("Alice Moreau"));
    EXPECT_EQ(line, QStringLiteral("Demo User removed Alice Moreau's Mod rights"));
}

TEST(LocalizedStrings, NumbersGoInAsPlainDigits) {
    EXPECT_EQ(ui::FormatLocalizedInt("%d hours ago", 2), QString("2 hours ago"));
    // Only the first %d is replaced, so one number never fills two places.
    EXPECT_EQ(ui::FormatLocalizedInt("%d of %d", -1234567), QString("-1234567 of %d"));
    EXPECT_EQ(ui::FormatLocalizedInt("no number", 5), QString("no number"));
    // Other printf directives are plain text, never read as arguments.
    EXPECT_EQ(ui::FormatLocalizedInt("%s%n <b>%d</b>", 5), QString("%s%n <b>5</b>"));

    // No grouping or local digits whatever the default locale.
    const QLocale previous;
    // The default locale is shared by the whole process, so the one saved above is put back at the
    // end. The EXPECT checks in between do not leave the test early, so the restore is reached
    // even when one fails.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ui::FormatLocalizedInt("%d", 1234567), QString("1234567"));
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(ui::FormatLocalizedInt("%d", 1234567), QString("1234567"));
    QLocale::setDefault(previous);
}

class AccountLevel : public qvtest::StoreFixture {};

TEST_F(AccountLevel, FromThePrivilegeBits) {
    // Bit 0x100000 gives level 2 whatever else is set, as 0x100001 shows. Other non-zero values
    // give 1, even 0x0FFFFF with all the lower bits set, and zero gives 0.
    const std::map<std::uint32_t, int> levels = {
        {0, 0}, {0x1, 1}, {0x80000000, 1}, {0x100000, 2}, {0x100001, 2}, {0x0FFFFF, 1},
    };
    for (const auto& [bits, level] : levels) {
        // 0x80000000 becomes a negative int here, so the level must come from testing bits or
        // non-zero, not from a check for greater than zero.
        api::VX_SetVariableInt("my_profile/privileges", static_cast<int>(bits));
        EXPECT_EQ(ui::VXGetMyAccountLevel(), level) << std::hex << bits;
    }
}

} // namespace
