/*
 * Drives the real dialog through LocationWindow, with a fake plug-in behind it, to check the
 * wiring between controls, controller and window. The first test takes each way of closing in
 * turn, the second the link between the check box and the pop-up.
 */
#include "ui/quorvane/location/LocationSettingsWidget.h"
#include "ui/quorvane/location/LocationWindow.h"

#include "tests/support/TestApplication.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "ui/quorvane/location/tests/FakeLocationPlugin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The settings window on screen (offscreen platform) over the data store's profile.
class LocationWidgetTest : public qvtest::ApiObjectsFixture {
protected:
    LocationWidgetTest() {
        // Qt needs the application object before any widget exists. window_ is already constructed
        // here, which works because LocationWindow creates its widget only in showWindow().
        qvtest::testApplication<QApplication>();
        plugin_.shown = true;
    }

    locationtest::FakeLocationPlugin plugin_;
    locationui::LocationWindow window_{plugin_};
};

TEST_F(LocationWidgetTest, TheControlsShowTheLoadedStateAndEveryButtonCloses) {
    plugin_.mode = locationui::kModeAutomatic;
    window_.showWindow();
    // Stays valid for the whole test: closing only hides the widget, and LocationWindow keeps it
    // until its own destruction.
    locationui::LocationSettingsWidget& view = *window_.view();
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(window_.windowHandle(), static_cast<const QWidget*>(&view));
    EXPECT_TRUE(view.enabledCheckBox().isChecked());
    ASSERT_EQ(view.privacyPopUpButton().count(), 4);
    EXPECT_EQ(view.privacyPopUpButton().currentData().toInt(), 3) << "the profile's default";

    // Cancel, Escape and the title bar's close button close without storing.
    view.privacyPopUpButton().setCurrentIndex(1);
    view.cancelButton().click();
    EXPECT_FALSE(view.isVisible());
    window_.showWindow();
    // reject() is protected in the widget but public in QDialog; the virtual call still reaches
    // the override.
    static_cast<QDialog&>(view).reject();
    EXPECT_FALSE(view.isVisible());
    window_.showWindow();
    view.close();
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(plugin_.setModeCalls.empty());

    // OK stores the pop-up's audience and the check box's mode, and closes.
    window_.showWindow();
    // The first load found no access record and sent the default, so the list is emptied to count
    // OK's update alone.
    sentUpdates.clear();
    // Tag 1 is narrower than the default 3, so OK has a change to send.
    view.privacyPopUpButton().setCurrentIndex(1);
    view.enabledCheckBox().setChecked(false);
    view.okButton().click();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(plugin_.setModeCalls, (std::vector<std::pair<int, bool>>{{0, true}}));
    ASSERT_EQ(sentUpdates.size(), 1U);
}

TEST_F(LocationWidgetTest, TheNoteReadsAsTextAndTheAudienceIsAChoiceOnlyWhileSharing) {
    plugin_.mode = locationui::kModeDisabled;
    window_.showWindow();
    locationui::LocationSettingsWidget& view = *window_.view();
    const auto* note = view.findChild<QLabel*>(QStringLiteral("LocationNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(view.privacyPopUpButton().isEnabled()) << "loaded unticked";
    // Drawn in the window's ordinary text colour, ticked or not.
    for (const bool ticked : {false, true}) {
        // On the first pass the box is already unticked and emits nothing; the pop-up is still
        // disabled from loading.
        view.enabledCheckBox().setChecked(ticked);
        EXPECT_TRUE(note->isEnabled());
        EXPECT_EQ(note->palette().color(QPalette::Active, note->foregroundRole()),
                  view.palette().color(QPalette::Active, QPalette::WindowText));
        EXPECT_EQ(view.privacyPopUpButton().isEnabled(), ticked);
    }

    // What the controller loads into the box decides too.
    view.setEnabledChecked(false);
    EXPECT_FALSE(view.privacyPopUpButton().isEnabled());
    view.setEnabledChecked(true);
    EXPECT_TRUE(view.privacyPopUpButton().isEnabled());
}

} // namespace
