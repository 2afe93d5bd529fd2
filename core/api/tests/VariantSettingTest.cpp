/*
 * Checks that a variable holds its value as text, signals when that text changes and reads numbers
 * back from it, and that a setting adds storage in the user defaults. The plain variables are
 * tested alone; the settings tests mostly get settings by name from the fixture's data() and
 * compare them with the defaults or the settings file. restartStore() stands between writing and
 * reading where a value must come from storage.
 */
#include "core/api/Data.h"
#include "core/api/Setting.h"
#include "core/api/Variant.h"
#include "platform/foundation/UserDefaults.h"
#include "support/logging/VxLog.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// Counts signals from its construction on, so earlier changes do not show. Declare it after the
// variable, as the tests do: it is then destroyed first, while the variable still exists.
class ChangeCounter final : public fwk::Slot<void*> {
public:
    explicit ChangeCounter(vexilon::Variant& variable) { variable.Changed().Connect(*this, false); }
    void Invoke(void* argument) override {
        ++count;
        EXPECT_EQ(argument, nullptr);
    }
    int count = 0;
};

TEST(VariantTest, SignalsOnlyWhenItsTextChanges) {
    struct Step {
        std::function<void(vexilon::Variant&)> set;
        bool signals;
    };
    // The steps share one variable, so each depends on the text left by the step before. Text is
    // compared, not number: "5" to "05" signals, and SetInt64(5) then signals again because it
    // writes "5".
    const Step steps[] = {
        {[](vexilon::Variant& v) { v.SetString(""); }, false},
        {[](vexilon::Variant& v) { v.SetString(nullptr); }, false},
        {[](vexilon::Variant& v) { v.SetInt(0); }, true},
        {[](vexilon::Variant& v) { v.SetInt(5); }, true},
        {[](vexilon::Variant& v) { v.SetInt(5); }, false},
        {[](vexilon::Variant& v) { v.SetString("5"); }, false},
        {[](vexilon::Variant& v) { v.SetInt64(5); }, false},
        {[](vexilon::Variant& v) { v.SetString("05"); }, true},
        {[](vexilon::Variant& v) { v.SetInt64(5); }, true},
        {[](vexilon::Variant& v) { v.SetInt64(LLONG_MIN); }, true},
    };
    vexilon::Variant variable("connection.state");
    ChangeCounter counter(variable);
    int expected = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].set(variable);
        // A running total, so one wrong step usually fails the later ones too; look at the first
        // index reported.
        expected += steps[i].signals ? 1 : 0;
        EXPECT_EQ(counter.count, expected) << "step " << i;
    }
    // The magnitude of LLONG_MIN does not fit in a long long, so code that negates before
    // formatting would overflow here.
    EXPECT_EQ(variable.Text(), "-9223372036854775808");
}

TEST(VariantTest, ReadsTheLeadingNumberLikeAtol) {
    struct Case {
        const char* text;
        long long value64;
        int value;
    };
    // A sign must touch its digits, so "- 8" reads as 0. Values out of range stop at the nearest
    // limit: 4294967297 is 2^32 + 1, which cut to 32 bits would be 1, but GetInt gives INT_MAX.
    const Case cases[] = {
        {"", 0, 0},
        {"42abc", 42, 42},
        {"abc42", 0, 0},
        {" \t\n-17", -17, -17},
        {"+8", 8, 8},
        {"- 8", 0, 0},
        {"4294967297", 4294967297LL, INT_MAX},
        {"-4294967297", -4294967297LL, INT_MIN},
        {"9223372036854775807", LLONG_MAX, INT_MAX},
        {"99999999999999999999999", LLONG_MAX, INT_MAX},
        {"-9223372036854775808", LLONG_MIN, INT_MIN},
        {"-99999999999999999999999", LLONG_MIN, INT_MIN},
    };
    vexilon::Variant variable("v");
    for (const Case& c : cases) {
        variable.SetString(c.text);
        EXPECT_EQ(variable.GetInt64(), c.value64) << c.text;
        EXPECT_EQ(variable.GetInt(), c.value) << c.text;
    }
}

using SettingsTest = qvtest::StoreFixture;

TEST_F(SettingsTest, PersistAcrossARestartUnderTheirExactKeys) {
    data().GetSetting("loglevel")->SetInt(15);
    data().GetSetting("Connection/Proxy/Type")->SetString("2");
    data().GetSetting("connection.epwd")->SetString("0a1b");
    data().GetSetting("Quorvane/Start")->SetInt64(-3);
    restartStore();

    // The first slash of a name ends the section and a later one is written as a backslash, while
    // names without a slash go under [General]. The prefix precedes the whole name, so it lands in
    // the section title.
    EXPECT_EQ(readFile(settingsPath()), "[General]\n"
                                        "vexilon.connection.epwd=0a1b\n"
                                        "vexilon.loglevel=15\n"
                                        "\n"
                                        "[vexilon.Connection]\n"
                                        "Proxy\\Type=2\n"
                                        "\n"
                                        "[vexilon.Quorvane]\n"
                                        "Start=-3\n");
    // A stored value wins over whatever default the first reader passes.
    EXPECT_EQ(data().GetSettingInt("loglevel", 1), 15);
    EXPECT_EQ(data().GetSettingString("Connection/Proxy/Type", "0"), "2");
    EXPECT_EQ(data().GetSettingString("connection.epwd", nullptr), "0a1b");
}

TEST_F(SettingsTest, DefaultsApplyOnFirstReadOnlyAndAreNeverSaved) {
    platform::UserDefaults::standard().setString("vexilon.stored", "7");
    EXPECT_EQ(data().GetSettingInt("stored", 5), 7);
    EXPECT_EQ(data().GetSettingInt("fresh", 5), 5);
    // The first read made the setting with 5, so 9 is ignored; "Fresh" below is a separate
    // setting, as names are case-sensitive.
    EXPECT_EQ(data().GetSettingInt("fresh", 9), 5);
    EXPECT_EQ(data().GetSettingString("Fresh", "x"), "x");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("vexilon.fresh"), std::nullopt);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("vexilon.Fresh"), std::nullopt);
}

TEST_F(SettingsTest, EverySetSavesEvenWithoutAChange) {
    const counted_ptr<vexilon::Setting> setting = data().GetSetting("sound");
    setting->SetInt(1);
    // Connected after the first SetInt, so only the second could be counted.
    ChangeCounter counter(*setting);
    // Somebody else wrote the defaults meanwhile; setting the same value writes it again.
    platform::UserDefaults::standard().setString("vexilon.sound", "0");
    setting->SetInt(1);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("vexilon.sound"), "1");
}

TEST_F(SettingsTest, LoadTakesTheStoredTextSilently) {
    platform::UserDefaults::standard().setString("vexilon.name", "stored");
    vexilon::Setting setting("name", "default");
    ChangeCounter counter(setting);
    setting.Load();
    EXPECT_EQ(setting.Text(), "stored");
    EXPECT_EQ(counter.count, 0);

    vexilon::Setting nameless("", "kept");
    nameless.SetString("x");
    nameless.Load();
    // With nothing stored for it, Load keeps the text that was set and does not return to "kept".
    EXPECT_EQ(nameless.Text(), "x");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("vexilon."), std::nullopt);
}

TEST_F(SettingsTest, LogLevelSettingDrivesTheLoggingLevel) {
    platform::UserDefaults::standard().setString("vexilon.loglevel", "7");
    restartStore();
    EXPECT_EQ(data().GetSettingInt("loglevel", 1), 7);
    EXPECT_EQ(logging::logLevel(), 7);

    data().GetSetting("loglevel")->SetInt(15);
    EXPECT_EQ(logging::logLevel(), 15);

    // Taken out of the store and made again, the setting still drives the level.
    data().RemoveSetting("loglevel");
    data().GetSetting("loglevel")->SetInt(3);
    EXPECT_EQ(logging::logLevel(), 3);
    data().ClearSettings();
    // Clearing drops the settings but not what they saved: 3 comes back from the defaults, not the
    // 1 passed here.
    EXPECT_EQ(data().GetSettingInt("loglevel", 1), 3);
    EXPECT_EQ(logging::logLevel(), 3);

    data().GetSetting("loglevel")->SetInt(1);
    EXPECT_EQ(logging::logLevel(), 1);
}

} // namespace
