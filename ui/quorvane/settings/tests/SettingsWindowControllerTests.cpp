/*
 * Drives the settings controller without a real window: a fake view takes the form and a recording
 * presenter takes the alerts. The fixture installs user defaults backed by a file in a temporary
 * folder and then creates the data store, so what one test stores stays out of the next. A typical
 * test may preset values through the settings API, opens a controller, which loads its form at
 * once, edits that form directly and finishes with ok() or cancel(). The outcome is read back from
 * the form, from the fake view's counters, or from the user defaults under their full key.
 */
#include "core/api/DataStoreObjects.h"
#include "ui/quorvane/settings/SettingsWindowController.h"

#include "core/api/ApiSettings.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/Data.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempFolder.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/settings/SettingsWindowView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using settings::SettingsForm;
using settings::SettingsWindowController;

// Stands in for the dialog. Its handle is its own address, which lets a test recognise the window
// that an alert was attached to.
class FakeSettingsView final : public settings::SettingsWindowView {
public:
    void showForm(const SettingsForm& form) override {
        // This is a copy, so later edits of the controller's form do not appear here until
        // showForm() is called again.
        shown = form;
        ++showCount;
    }
    void closeWindow() override { ++closeCount; }
    [[nodiscard]] const void* windowHandle() const override { return this; }

    SettingsForm shown;
    int showCount = 0;
    int closeCount = 0;
};

// The thirteen settings the window stores.
constexpr const char* kStoredSettings[] = {
    "Notifications/Private/Voice",
    "Notifications/Private/Default",
    "Notifications/Private/OpenChat",
    "Notifications/Group/Voice",
    "Notifications/Group/Default",
    "Notifications/Group/OpenChat",
    "Display/GroupTraffic",
    "Display/ShowAvatars",
    "Display/IconsInChat",
    "Display/UseMetricUnits",
    "Connection/EnablePrimarySpamFilter",
    "Display/SafeSearch",
    "Connection/AutoAway",
};

// Members are destroyed in reverse order, so folder_ goes last. The controller that open() returns
// holds on to alerts_ and view_; the tests keep it in a local variable, which ends before the
// fixture does.
class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest() {
        // The defaults are replaced before the store is created, so whatever the store looks up in
        // the standard defaults while starting comes from the temporary file and not from the
        // user's own settings.
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>(folder_.path() + "/quorvane.ini"));
        store_.emplace();
    }
    ~SettingsWindowTest() override {
        // Undoes the constructor in reverse: the store goes while the defaults it was created
        // under are still installed, and both steps run before folder_ is destroyed.
        store_.reset();
        platform::UserDefaults::setStandard(nullptr);
    }

    // A window opened as the application opens it: a new controller that loads at once.
    std::unique_ptr<SettingsWindowController> open() {
        auto controller = std::make_unique<SettingsWindowController>(alerts_);
        // The view goes in before awakeFromNib() so that the form loaded on opening has somewhere
        // to be shown. FreshInstallationShowsTheDefaults expects exactly one showForm() by the
        // time open() returns.
        controller->setView(&view_);
        controller->awakeFromNib();
        return controller;
    }

    // What the user defaults hold for a setting, as the next start would read it.
    static std::optional<std::string> stored(const char* name) {
        // "Display/SafeSearch" is looked up as "vexilon.Display/SafeSearch". An empty result means
        // the setting was never written, which differs from a stored "0"; the Cancel and OK tests
        // depend on that difference.
        return platform::UserDefaults::standard().stringForKey(std::string("vexilon.") + name);
    }

    qvtest::TempFolder folder_{"qv-settings"};
    std::optional<vexilon::DataStoreObjects> store_;
    ui::RecordingAlertPresenter alerts_;
    FakeSettingsView view_;
};

TEST_F(SettingsWindowTest, FreshInstallationShowsTheDefaults) {
    auto controller = open();

    // Fields not assigned below keep the values a new SettingsForm starts with, and they take part
    // in the comparison as far as its operator== covers them.
    SettingsForm expected;
    expected.privateVoiceAlert = settings::kPlayMessage;
    expected.privateOtherAlert = settings::kTone;
    expected.privateAutoOpen = true;
    expected.groupVoiceAlert = settings::kPlayMessage;
    expected.groupOtherAlert = settings::kTone;
    expected.groupAutoOpen = false;
    expected.groupJoinParts = true;
    expected.useMetricUnits = false;
    expected.contactAvatars = true;
    expected.iconsInChats = true;
    expected.spamFilterPrimary = false;
    expected.safeSearch = true;
    expected.autoAway = true;
    EXPECT_EQ(controller->form(), expected);
    EXPECT_EQ(view_.showCount, 1);
    EXPECT_EQ(view_.shown, expected);
}

TEST_F(SettingsWindowTest, StoredValuesReachTheirOwnControls) {
    // The four alert values are all different, so two pop-ups reading each other's setting would
    // be noticed. Each switch is set to the opposite of its default, so a setting that is not read
    // at all fails too.
    api::VX_SetSettingInt("Notifications/Private/Voice", 1);
    api::VX_SetSettingInt("Notifications/Private/Default", 3);
    api::VX_SetSettingInt("Notifications/Private/OpenChat", 0);
    api::VX_SetSettingInt("Notifications/Group/Voice", 5);
    api::VX_SetSettingInt("Notifications/Group/Default", 4);
    api::VX_SetSettingInt("Notifications/Group/OpenChat", 1);
    api::VX_SetSettingInt("Display/GroupTraffic", 0);
    api::VX_SetSettingInt("Display/ShowAvatars", 0);
    api::VX_SetSettingInt("Display/IconsInChat", 0);
    api::VX_SetSettingInt("Display/UseMetricUnits", 1);
    api::VX_SetSettingInt("Connection/EnablePrimarySpamFilter", 1);
    api::VX_SetSettingInt("Display/SafeSearch", 0);
    api::VX_SetSettingInt("Connection/AutoAway", 0);

    auto controller = open();

    const SettingsForm& form = controller->form();
    EXPECT_EQ(form.privateVoiceAlert, 1);
    EXPECT_EQ(form.privateOtherAlert, 3);
    EXPECT_FALSE(form.privateAutoOpen);
    EXPECT_EQ(form.groupVoiceAlert, 5);
    EXPECT_EQ(form.groupOtherAlert, 4);
    EXPECT_TRUE(form.groupAutoOpen);
    EXPECT_FALSE(form.groupJoinParts);
    EXPECT_FALSE(form.contactAvatars);
    EXPECT_FALSE(form.iconsInChats);
    EXPECT_TRUE(form.useMetricUnits);
    EXPECT_TRUE(form.spamFilterPrimary);
    EXPECT_FALSE(form.safeSearch);
    EXPECT_FALSE(form.autoAway);
}

TEST_F(SettingsWindowTest, AnAlertValueWithoutItsItemLeavesThePopUpOnItsFirstItem) {
    // Neither 9 nor 0 belongs to an item. The expected result is the first item, kVibrate, and not
    // the setting's default, which would be kPlayMessage for the first of these and kTone for the
    // second.
    api::VX_SetSettingInt("Notifications/Private/Voice", 9);
    api::VX_SetSettingInt("Notifications/Group/Default", 0);

    auto controller = open();

    EXPECT_EQ(controller->form().privateVoiceAlert, settings::kVibrate);
    EXPECT_EQ(controller->form().groupOtherAlert, settings::kVibrate);
}

TEST_F(SettingsWindowTest, CancelStoresNothing) {
    auto controller = open();
    // Covers both ways a change arrives: written straight into the form, and through the toggle
    // handler, which also raises the reconnect notice.
    controller->form().privateVoiceAlert = settings::kTone;
    controller->form().autoAway = false;
    controller->spamFilterToggled(true);

    controller->cancel();

    EXPECT_EQ(view_.closeCount, 1);
    for (const char* name : kStoredSettings) {
        EXPECT_FALSE(stored(name).has_value()) << name;
    }
    // The expected 1 and 0 are the opposite of what was just edited, so an edit that had slipped
    // into the live settings would show here even if it had not reached the user defaults.
    EXPECT_EQ(api::VX_GetSettingInt("Connection/AutoAway", 1), 1);
    EXPECT_EQ(api::VX_GetSettingInt("Connection/EnablePrimarySpamFilter", 0), 0);
}

TEST_F(SettingsWindowTest, OkStoresEverySettingIncludingUnchangedOnesAndCloses) {
    auto controller = open();
    controller->form().groupOtherAlert = settings::kToneAndVibrate;
    controller->form().useMetricUnits = true;
    // These two fields have no entry in kStoredSettings. spamFilter is separate from
    // spamFilterPrimary, the field that is loaded from "Connection/EnablePrimarySpamFilter".
    controller->form().bridgeHistory = true;
    controller->form().spamFilter = true;

    controller->ok();

    EXPECT_EQ(view_.closeCount, 1);
    for (const char* name : kStoredSettings) {
        EXPECT_TRUE(stored(name).has_value()) << name;
    }
    // Values are held as decimal text. The first two were changed above (kToneAndVibrate is 3,
    // true is 1); the other three are untouched defaults, written all the same.
    EXPECT_EQ(stored("Notifications/Group/Default"), "3");
    EXPECT_EQ(stored("Display/UseMetricUnits"), "1");
    EXPECT_EQ(stored("Notifications/Private/Voice"), "4");
    EXPECT_EQ(stored("Notifications/Group/OpenChat"), "0");
    EXPECT_EQ(stored("Connection/AutoAway"), "1");
}

TEST_F(SettingsWindowTest, ReopeningReadsWhatOkStored) {
    {
        // The inner scope destroys the first controller, so the second can get these values only
        // from the settings. Both default to true, so reading false proves that they were stored.
        auto first = open();
        first->form().privateAutoOpen = false;
        first->form().safeSearch = false;
        first->ok();
    }
    auto second = open();
    EXPECT_FALSE(second->form().privateAutoOpen);
    EXPECT_FALSE(second->form().safeSearch);
}

TEST_F(SettingsWindowTest, ReconnectNoticeShowsOncePerOpeningAndStoresNothing) {
    auto controller = open();
    controller->spamFilterToggled(true);
    controller->spamFilterToggled(false);

    // Two toggles but one alert: the controller remembers that it has given the notice. ASSERT
    // stops the test here, because front() needs at least one element.
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    const ui::Alert& alert = alerts_.alerts().front();
    EXPECT_EQ(alert.message, "Reconnect Required");
    EXPECT_EQ(alert.informativeText,
              "You must log out and back in again for this setting to take effect.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(alert.sheetWindow, &view_);
    EXPECT_TRUE(controller->spamFilterReconnectRequiredNotified());
    EXPECT_FALSE(stored("Connection/EnablePrimarySpamFilter").has_value());
    EXPECT_TRUE(alerts_.answer(0));

    controller->cancel();
    // open() finishes before the assignment destroys the old controller, so for a moment two
    // controllers share view_. The notified flag belongs to the controller and starts out false
    // again.
    controller = open();
    EXPECT_FALSE(controller->spamFilterReconnectRequiredNotified());
    controller->spamFilterToggled(true);
    // The presenter belongs to the fixture and keeps the answered alert in its list, so the second
    // opening's notice brings the total to 2.
    EXPECT_EQ(alerts_.alerts().size(), 2u);
}

} // namespace
