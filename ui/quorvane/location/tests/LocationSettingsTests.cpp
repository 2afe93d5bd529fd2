/*
 * Checks the tag and level conversions on their own, then the controller against a fake window and
 * a fake plug-in. The controller tests follow one path: store an access record, load the window,
 * change the fake's fields as a user would, then press OK or Cancel. What was saved is read from
 * the plug-in's recorded calls, the settings and the updates collected in sentUpdates.
 */
#include "ui/quorvane/location/LocationPrivacy.h"
#include "ui/quorvane/location/LocationWindowController.h"

#include "core/api/ApiProfile.h"
#include "core/api/ApiSettings.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "ui/quorvane/location/tests/FakeLocationPlugin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using locationui::LocationPrivacy;
using qvtest::MapEntry;

// The last two cases lie just outside the table, at 4 and -1, and must give no levels instead of
// indexing it.
TEST(LocationPrivacyTest, EachTagSetsTheFirstLevelsOfTheAudience) {
    struct Case {
        int tag;
        LocationPrivacy::Levels levels;
    };
    const Case cases[] = {
        {0, {false, false, false}},
        {1, {true, false, false}},
        {2, {true, true, false}},
        {3, {true, true, true}},
        // Not an item of the pop-up.
        {4, {false, false, false}},
        {-1, {false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocationPrivacy::levelsForTag(c.tag), c.levels) << "tag " << c.tag;
    }
}

// applyTag cannot produce the records with gaps, as it fills the levels from the first upwards.
// For {true, false, true} the answer is 3, because level 3 is tested before the missing level 2
// matters.
TEST(LocationPrivacyTest, TheWidestLevelSetChoosesTheTag) {
    struct Case {
        bool level1;
        bool level2;
        bool level3;
        int tag;
    };
    const Case cases[] = {
        {false, false, false, 0},
        {true, false, false, 1},
        {true, true, false, 2},
        {true, true, true, 3},
        // Records that another client wrote with gaps: the widest level wins.
        {false, false, true, 3},
        {false, true, false, 2},
        {true, false, true, 3},
    };
    for (const Case& c : cases) {
        VX_USERACLDATA record{};
        record.bVisibleLevel1 = c.level1;
        record.bVisibleLevel2 = c.level2;
        record.bVisibleLevel3 = c.level3;
        EXPECT_EQ(LocationPrivacy::tagForAccess(record), c.tag) << c.level1 << c.level2 << c.level3;
    }
}

TEST(LocationPrivacyTest, ApplyingATagReportsWhetherTheLevelsChanged) {
    VX_USERACLDATA record{};
    record.bFlagB = true;
    // A zeroed record already has the levels of tag 0, so nothing changes.
    EXPECT_FALSE(LocationPrivacy::applyTag(0, record));
    EXPECT_TRUE(LocationPrivacy::applyTag(2, record));
    EXPECT_TRUE(record.bVisibleLevel1);
    EXPECT_TRUE(record.bVisibleLevel2);
    EXPECT_FALSE(record.bVisibleLevel3);
    // The same tag a second time is no change; onSaveButton relies on this to send no needless
    // update.
    EXPECT_FALSE(LocationPrivacy::applyTag(2, record));
    EXPECT_FALSE(LocationPrivacy::applyTag(7, record)) << "an unknown tag changes nothing";
    EXPECT_TRUE(record.bVisibleLevel2);
    EXPECT_TRUE(record.bFlagB) << "only the levels are the tag's";
}

// Stands in for the window: tests set checked and tag directly, as the user's clicks would. The
// tag starts at -1, which is no item of the pop-up, so a load that selects nothing can be told
// from one that selects tag 0.
class FakeLocationWindow final : public locationui::LocationWindowView {
public:
    void setEnabledChecked(bool on) override { checked = on; }
    [[nodiscard]] bool enabledChecked() const override { return checked; }
    void selectPrivacyTag(int newTag) override { tag = newTag; }
    [[nodiscard]] int selectedPrivacyTag() const override { return tag; }
    void closeWindow() override { ++closes; }

    bool checked = false;
    int tag = -1;
    int closes = 0;
};

// The window on the data store's profile: "user_acl.loc" updates are what the server gets.
class LocationWindowTest : public qvtest::ApiObjectsFixture {
protected:
    LocationWindowTest() {
        // Attached before any load; without a view windowDidLoad opts in and then returns.
        controller_.setView(&view_);
        // Online by default, so a load reads the plug-in's current mode and OK always sets one.
        plugin_.shown = true;
    }

    // Stores the "loc" record with the three levels, as the server sent it.
    void storeAccess(bool level1, bool level2, bool level3) {
        VX_USERACLDATA record{};
        record.bVisibleLevel1 = level1;
        record.bVisibleLevel2 = level2;
        record.bVisibleLevel3 = level3;
        record.bFlagB = true;
        api::VX_SetProfileAccess("loc", &record);
        // Storing the record may itself send an update; dropping it leaves only what the
        // controller causes.
        sentUpdates.clear();
    }

    // The "a" value is the sum of the level bits 2, 4 and 8: "2" for tag 1, "6" for tag 2, "14"
    // for tag 3. "b" and "t" are fixed here, so a save that altered them would fail the
    // comparison.
    static std::string accessUpdate(const char* a) {
        return MapEntry("user_acl.loc", MapEntry("a", a) + MapEntry("b", "1") + MapEntry("t", "0"));
    }

    // Declared before the controller, which keeps a reference to the plug-in and a pointer to the
    // view, so both are destroyed after it.
    locationtest::FakeLocationPlugin plugin_;
    FakeLocationWindow view_;
    locationui::LocationWindowController controller_{plugin_};
};

TEST_F(LocationWindowTest, LoadingOptsInAndShowsTheModeAndTheAudience) {
    struct Case {
        int mode;
        bool checked;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, true}}) {
        plugin_.mode = c.mode;
        // The audience varies along with the mode: modes 0 and 1 store level 1 only and expect tag
        // 1, modes 2 and 3 add level 2 and expect tag 2.
        storeAccess(true, c.mode > 1, false);
        const int optIns = plugin_.optIns;
        controller_.windowDidLoad();
        EXPECT_EQ(plugin_.optIns, optIns + 1);
        EXPECT_EQ(view_.checked, c.checked) << "mode " << c.mode;
        EXPECT_EQ(view_.tag, c.mode > 1 ? 2 : 1) << "mode " << c.mode;
    }
    EXPECT_TRUE(sentUpdates.empty()) << "loading stores nothing";
    EXPECT_TRUE(plugin_.setModeCalls.empty());
}

TEST_F(LocationWindowTest, AProfileWithoutAnAccessRecordGetsTheDefaultAudience) {
    controller_.windowDidLoad();
    // "loc" defaults to every level, stored and sent as the profile layer does.
    EXPECT_EQ(view_.tag, 3);
    // The controller only reads while loading, so this one update comes from the profile layer
    // filling in its default; "14" is 2 + 4 + 8.
    ASSERT_EQ(sentUpdates.size(), 1U);
    EXPECT_EQ(sentUpdates[0], MapEntry("user_acl.loc", MapEntry("a", "14") + MapEntry("b", "1") +
                                                           MapEntry("t", "0")));
}

TEST_F(LocationWindowTest, OkStoresANewAudienceAndTurnsSharingOnOrOff) {
    storeAccess(true, true, true);
    plugin_.mode = locationui::kModeAutomatic;
    controller_.windowDidLoad();
    view_.tag = 1;
    view_.checked = false;
    controller_.onSaveButton();
    // Going from tag 3 to tag 1 leaves only the first level, bit 2.
    EXPECT_EQ(sentUpdates, std::vector<std::string>{accessUpdate("2")});
    EXPECT_EQ(plugin_.setModeCalls, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_EQ(view_.closes, 1);

    sentUpdates.clear();
    controller_.windowDidLoad();
    EXPECT_EQ(view_.tag, 1) << "read back from the stored record";
    view_.tag = 0;
    view_.checked = true;
    controller_.onSaveButton();
    EXPECT_EQ(sentUpdates, std::vector<std::string>{accessUpdate("0")});
    // The first save's call is still in the list, so only the last one is compared. The mode is
    // accepted because loading has opted the user in.
    EXPECT_EQ(plugin_.setModeCalls.back(), std::make_pair(2, true));
    EXPECT_EQ(plugin_.mode, locationui::kModeAutomatic);
    EXPECT_EQ(view_.closes, 2);
}

TEST_F(LocationWindowTest, OkWithTheSameAudienceSendsNoUpdateButStillSetsTheMode) {
    // Loads as tag 2, and applying tag 2 again reports no change, so the record is not written.
    storeAccess(true, true, false);
    controller_.windowDidLoad();
    view_.checked = true;
    controller_.onSaveButton();
    EXPECT_TRUE(sentUpdates.empty());
    EXPECT_EQ(plugin_.setModeCalls, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_EQ(view_.closes, 1);
}

TEST_F(LocationWindowTest, OfflineTheBoxShowsTheStoredChoiceAndOnlyAChangeStoresAnother) {
    // Offline the plug-in is off whatever the user chose for the next connection.
    plugin_.shown = false;
    plugin_.mode = locationui::kModeDisabled;
    api::VX_SetSettingInt("location/mode", locationui::kModeAutomatic);
    storeAccess(true, true, true);
    controller_.windowDidLoad();
    EXPECT_TRUE(view_.checked);
    controller_.onSaveButton();
    EXPECT_EQ(api::VX_GetSettingInt("location/mode", -1), locationui::kModeAutomatic);
    // The box is still as it was loaded, so offline OK leaves the mode alone.
    EXPECT_TRUE(plugin_.setModeCalls.empty());
    EXPECT_EQ(view_.closes, 1);

    // Unticked by the user: stored off, and the plug-in told to settle back to offline.
    controller_.windowDidLoad();
    view_.checked = false;
    const int announcements = plugin_.announcements;
    controller_.onSaveButton();
    EXPECT_EQ(api::VX_GetSettingInt("location/mode", -1), locationui::kModeDisabled);
    EXPECT_EQ(plugin_.announcements, announcements + 1);

    // Ticked again: stored on.
    controller_.windowDidLoad();
    // The load also renews the state that OK compares with. Without it the controller would still
    // remember a ticked box, and ticking it again would count as no change.
    EXPECT_FALSE(view_.checked);
    view_.checked = true;
    controller_.onSaveButton();
    EXPECT_EQ(api::VX_GetSettingInt("location/mode", -1), locationui::kModeAutomatic);
}

TEST_F(LocationWindowTest, CancelClosesAndStoresNothing) {
    storeAccess(true, false, false);
    plugin_.mode = locationui::kModeAutomatic;
    controller_.windowDidLoad();
    view_.tag = 3;
    view_.checked = false;
    controller_.onCancelButton();
    EXPECT_EQ(view_.closes, 1);
    EXPECT_TRUE(sentUpdates.empty());
    EXPECT_TRUE(plugin_.setModeCalls.empty());
    VX_USERACLDATA stored{};
    // Read from the store and not from the view, whose tag the test has changed to 3.
    ASSERT_TRUE(api::VX_GetProfileAccess("loc", &stored));
    EXPECT_EQ(LocationPrivacy::tagForAccess(stored), 1);
}

} // namespace
