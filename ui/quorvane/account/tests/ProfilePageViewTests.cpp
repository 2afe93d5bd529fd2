/*
 * Drives the real profile page inside a shown account window with simulated clicks and keystrokes,
 * then compares the widgets and the stored profile values. The fixture signs the account in, joins
 * controller and view and shows the window. A test then selects the profile tab, which loads the
 * page, so stored values must be in place before that and the language reply comes after it. Edits
 * travel from the widgets through the Save button to the store, where stored() reads them back,
 * and a refused save shows up in alerts_.
 */
#include "ui/quorvane/account/tests/ProfilePageFixture.h"

#include "core/api/ApiServices.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/account/ProfilePageWidget.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using account::GenderBox;
using account::ProfilePageWidget;
using account::RelationshipBox;
using account::ServiceEditWindowView;

// The account window of a signed-in user with the real profile page.
class ProfilePageViewTest : public accounttest::ProfilePageFixture {
protected:
    ProfilePageViewTest() {
        qvtest::testApplication<QApplication>();
        // The account has to be online before awakeFromNib runs: a signed-in account keeps the
        // identity and profile pages, a signed-out one loses both.
        VX_SERVICEDATA update{};
        update.uFlags = VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
        update.nOnlineStatus = 1;
        update.nDesiredOnlineStatus = 1;
        api::VX_UpdateService(service_, &update);

        account::ServiceEditParts parts{alerts_, servers_, pages_, page_, pages_, facebook_, {}};
        controller_ = account::ServiceEditController::initWithPrimaryService(parts);
        // The view takes the controller by reference when it is built, so the controller learns of
        // its view afterwards through setView, and still before awakeFromNib hands it pages and a
        // selection.
        window_ = std::make_unique<ServiceEditWindowView>(*controller_, page_);
        controller_->setView(window_.get());
        controller_->awakeFromNib(ServiceEditWindowView::builtPages());
        window_->show();
    }
    ~ProfilePageViewTest() override {
        // The view refers to the controller, so the controller is destroyed last; detaching first
        // keeps it from calling into a view that is going away.
        controller_->setView(nullptr);
        window_.reset();
        controller_.reset();
    }

    [[nodiscard]] ProfilePageWidget& page() const { return window_->profilePage(); }

    std::unique_ptr<account::ServiceEditController> controller_;
    std::unique_ptr<ServiceEditWindowView> window_;
};

TEST_F(ProfilePageViewTest, TheProfileTabLoadsThePageAndItsControlsEditIt) {
    window_->tabs().setCurrentWidget(&window_->profilePage());
    EXPECT_EQ(profileRequests_, 1);
    EXPECT_EQ(page().firstNameField().text(), "Ada");
    EXPECT_TRUE(page().genderBox(GenderBox::Female).isChecked());
    EXPECT_TRUE(page().relationshipBox(RelationshipBox::ItsComplicated).isChecked());
    EXPECT_FALSE(page().languageProgressIndicator().isHidden());
    EXPECT_EQ(page().languagePopup().itemText(0), "Loading...");

    // Answers the language request that loading the page left open; until then the popup shows a
    // placeholder and the indicator stays visible.
    ASSERT_TRUE(webApi_.replyBody(accounttest::kLanguages));
    EXPECT_TRUE(page().languageProgressIndicator().isHidden());
    EXPECT_EQ(page().languagePopup().count(), 4);
    EXPECT_EQ(page().languagePopup().currentText(), "Eesti");
    const auto* model = qobject_cast<QStandardItemModel*>(page().languagePopup().model());
    ASSERT_NE(model, nullptr);
    // The first entry remains in the list but is disabled, so the user cannot pick it as a
    // language.
    EXPECT_FALSE(model->item(0)->isEnabled());

    // The pair and the radio group.
    QTest::mouseClick(&page().genderBox(GenderBox::Male), Qt::LeftButton);
    EXPECT_FALSE(page().genderBox(GenderBox::Female).isChecked());
    QTest::mouseClick(&page().relationshipBox(RelationshipBox::Engaged), Qt::LeftButton);
    EXPECT_FALSE(page().relationshipBox(RelationshipBox::ItsComplicated).isChecked());

    // The picker shows on the button and goes with a date.
    EXPECT_TRUE(page().dateOfBirthPicker().isHidden());
    QTest::mouseClick(&page().dateOfBirthButton(), Qt::LeftButton);
    EXPECT_FALSE(page().dateOfBirthPicker().isHidden());
    page().dateOfBirthPicker().setSelectedDate(QDate(1990, 6, 14));
    // setSelectedDate moves the selection without emitting activated, which QCalendarWidget sends
    // on a double click or Return, so the test emits it to close the picker.
    emit page().dateOfBirthPicker().activated(QDate(1990, 6, 14));
    EXPECT_TRUE(page().dateOfBirthPicker().isHidden());

    page().firstNameField().clear();
    QTest::keyClicks(&page().firstNameField(), "Robin");
    QTest::mouseClick(&page().saveButton(), Qt::LeftButton);
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_FALSE(window_->isVisible());
    const auto saved = stored();
    EXPECT_EQ(saved.at("name1"), "Robin");
    // The clicks above decide these values: Male is stored as 1 and Engaged as 3. The language
    // popup was left alone, so 39 belongs to the Eesti entry selected after the reply.
    EXPECT_EQ(saved.at("sex"), "1");
    EXPECT_EQ(saved.at("relstatus"), "3");
    EXPECT_EQ(saved.at("dob_y"), "1990");
    EXPECT_EQ(saved.at("lang"), "39");
}

TEST_F(ProfilePageViewTest, TheFieldsShowTheirBeginningAndTheDateOnlyDatesOfBirth) {
    std::map<std::string, std::string> values = accounttest::kStored;
    values["urls"] = accounttest::listOf(
        {"robinhale.example", "photos.example/robin", "a-rather-long-address.example/with/a/path"});
    // Stored before the tab is selected, since selecting it reads the values into the fields.
    store(values);
    window_->tabs().setCurrentWidget(&window_->profilePage());
    QLineEdit& websites = page().websitesField();
    ASSERT_TRUE(websites.text().startsWith("robinhale.example"));
    // QLineEdit puts its cursor at the end after setText and scrolls there, so a long list would
    // show its tail if the cursor were not moved back to 0.
    EXPECT_EQ(websites.cursorPosition(), 0);

    QCalendarWidget& picker = page().dateOfBirthPicker();
    EXPECT_EQ(picker.minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(picker.maximumDate(), QDate::currentDate());

    // A year of three digits typed in the field gives way to the stored date.
    QLineEdit& date = page().dateOfBirthField();
    // This local hides the fixture's stored(), which is why the last check goes through this->.
    const QString stored = date.text();
    ASSERT_FALSE(stored.isEmpty());
    date.selectAll();
    // Typing over the selection replaces the whole text. The year 203 lies below the picker's
    // minimum of 1900, and the Return that follows ends the edit and brings the old text back.
    QTest::keyClicks(&date, "Jun 15, 203");
    QTest::keyClick(&date, Qt::Key_Return);
    EXPECT_EQ(date.text(), stored);
    QTest::mouseClick(&page().saveButton(), Qt::LeftButton);
    EXPECT_EQ(this->stored().at("dob_y"), "1988");
}

TEST_F(ProfilePageViewTest, TabLeavesAboutMeForTheNextFieldWithoutTypingIntoIt) {
    window_->tabs().setCurrentWidget(&window_->profilePage());
    // hasFocus() needs the active window, so the window is activated before the focus moves.
    QApplication::setActiveWindow(window_.get());
    QPlainTextEdit& aboutMe = page().aboutMeField();
    aboutMe.setFocus();
    ASSERT_TRUE(aboutMe.hasFocus());
    const QString before = aboutMe.toPlainText();
    // A QPlainTextEdit inserts a tab character by default, so the text must stay the same as well
    // as the focus move on.
    QTest::keyClick(&aboutMe, Qt::Key_Tab);
    EXPECT_EQ(aboutMe.toPlainText(), before);
    EXPECT_TRUE(page().websitesField().hasFocus());
}

TEST_F(ProfilePageViewTest, SavingOfflineKeepsTheWindowOpen) {
    window_->tabs().setCurrentWidget(&window_->profilePage());
    // State 0 is offline. It is set after the page has loaded, so it is the save that meets the
    // missing connection.
    setConnectionState(0);
    QTest::mouseClick(&page().saveButton(), Qt::LeftButton);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts().front().message, "Not Connected");
    EXPECT_EQ(alerts_.alerts().front().sheetWindow, window_->windowHandle());
    EXPECT_TRUE(window_->isVisible());
}

} // namespace
