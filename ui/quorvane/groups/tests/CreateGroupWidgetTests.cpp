/*
 * Runs the create-group window with its real widgets, while the web client is a fake and a
 * registered function catches the create command. Keys, clicks and pasted text go into the
 * widgets; the checks read the fields, the alerts and the commands copied into sent_. A reply is
 * played by calling the stored completion of a command. The window owns the fake client, so api_
 * may be used only while window_ lives.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/WebServiceRecords.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/groups/CreateGroupCompleteWindow.h"
#include "ui/quorvane/groups/CreateGroupController.h"
#include "ui/quorvane/groups/CreateGroupWidget.h"
#include "ui/quorvane/groups/CreateGroupWindow.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CreateGroupWidgetTest : public groupstest::GroupsFixture {
protected:
    CreateGroupWidgetTest() {
        qvtest::testApplication<QApplication>();
        auto api = std::make_unique<qvtest::FakeWebApiClient>();
        // The plain pointer is taken before the move below, which leaves the local one null.
        api_ = api.get();
        window_ = std::make_unique<groups::CreateGroupWindow>(alerts_, std::move(api));
        window_->showWindow();
        view_ = window_->view();
        // The local variable api does not get in the way here: a name before :: is looked up among
        // namespaces and types only.
        api::VX_RegisterFunction(api::kCreateGroupWebCommand, &createGroupWeb, this);
    }
    // The window goes first, while the function it may call is still registered and this fixture
    // still exists.
    ~CreateGroupWidgetTest() override {
        window_.reset();
        api::VX_UnregisterFunction(api::kCreateGroupWebCommand);
    }

    // Copying keeps the completion callable after the window's own call has returned.
    static std::size_t createGroupWeb(void* context, void* argument) {
        static_cast<CreateGroupWidgetTest*>(context)->sent_.push_back(
            *static_cast<const api::CreateGroupWebArgs*>(argument));
        return 1;
    }

    qvtest::FakeWebApiClient* api_ = nullptr;
    std::unique_ptr<groups::CreateGroupWindow> window_;
    groups::CreateGroupWidget* view_ = nullptr;
    std::vector<api::CreateGroupWebArgs> sent_;
};

TEST_F(CreateGroupWidgetTest, CategoryNamesFromTheServerShowAsTheyCame) {
    QComboBox& categories = view_->categoryComboBox();
    EXPECT_EQ(categories.count(), 0) << "nothing while the list loads";
    EXPECT_EQ(categories.currentIndex(), -1);
    const QString hostile = QStringLiteral("<b>Bold</b> & <img src=x onerror=alert(1)>");
    // The name is put into the JSON at %1, with double quotes escaped so that the body would stay
    // valid. The second name contains an entity, which must be shown as it is and not decoded.
    ASSERT_TRUE(api_->replyBody(
        QStringLiteral(R"([{"name":"categories","value":[)"
                       R"({"name":"category","value":{"category_id":8,"name":"%1"}},)"
                       R"({"name":"category","value":{"category_id":9,"name":"&amp;Music"}}]}])")
            .arg(QString(hostile).replace(QLatin1Char('"'), QStringLiteral("\\\"")))
            .toUtf8()));
    ASSERT_EQ(categories.count(), 2);
    EXPECT_EQ(categories.itemText(0), hostile);
    EXPECT_EQ(categories.itemText(1), "&amp;Music");
    // Loading chooses nothing for the user.
    EXPECT_EQ(categories.currentIndex(), -1);
    categories.setCurrentIndex(1);
    EXPECT_EQ(categories.currentText(), "&amp;Music");
}

TEST_F(CreateGroupWidgetTest, TypingAndPastingAreFilteredInTheFields) {
    // The filter runs after each key here: a bracket is removed as soon as it is typed, and the
    // following keys must still land in the right place.
    QTest::keyClicks(&view_->nameField(), QStringLiteral("[Night] Owls"));
    EXPECT_EQ(view_->nameField().text(), "Night Owls");
    QApplication::clipboard()->setText(QString(60, QLatin1Char('x')));
    view_->nameField().clear();
    view_->nameField().paste();
    EXPECT_EQ(view_->nameField().text(), QString(50, QLatin1Char('x')));

    // The insertion arrives as one edit. The star and the brackets go, and the spaces around the
    // star both stay.
    view_->descriptionField().insert(QString::fromUtf8("late \xE2\x98\x85 [talk]"));
    EXPECT_EQ(view_->descriptionField().text(), "late  talk");
}

TEST_F(CreateGroupWidgetTest, ReturnSaysWhatIsMissingAsCreateDoes) {
    // From a field, a check box and the keypad: each asks Create.
    QTest::keyClick(&view_->nameField(), Qt::Key_Return);
    // The form is empty, and of what is missing the name is reported first.
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "Name must be at least 2 characters");
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, window_->windowHandle());

    // With a name in place, the consent is the next thing missing.
    view_->nameField().setText(QStringLiteral("Night Owls"));
    QTest::keyClick(&view_->matureButton(), Qt::Key_Return);
    ASSERT_EQ(alerts_.alerts().size(), 2U);
    EXPECT_EQ(alerts_.alerts()[1].informativeText,
              "You must accept the Quorvane Community Guidelines to create a group");

    view_->consentCheckBox().setChecked(true);
    // The keypad's Enter has a key code other than Return. The form is now complete, so the alerts
    // stay at two and the request goes out.
    QTest::keyClick(&view_->descriptionField(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(alerts_.alerts().size(), 2U);
    ASSERT_EQ(sent_.size(), 1U);
    EXPECT_EQ(sent_[0].name, "night owls");
}

TEST_F(CreateGroupWidgetTest, CreateWithoutConsentAsksForItAndWithItShowsTheCompletionSheet) {
    view_->nameField().setText(QStringLiteral("Night Owls"));
    view_->matureButton().setChecked(true);
    QTest::mouseClick(&view_->createButton(), Qt::LeftButton);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].informativeText,
              "You must accept the Quorvane Community Guidelines to create a group");
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, window_->windowHandle());
    // The failed check stops before anything is sent.
    EXPECT_TRUE(sent_.empty());

    view_->consentCheckBox().setChecked(true);
    QTest::mouseClick(&view_->createButton(), Qt::LeftButton);
    ASSERT_EQ(sent_.size(), 1U);
    EXPECT_EQ(sent_[0].name, "night owls");
    EXPECT_TRUE(sent_[0].mature);
    EXPECT_TRUE(sent_[0].agreeTerms);
    // Checked with ASSERT because the next line uses the pointer.
    ASSERT_NE(view_->progressWindow(), nullptr);
    EXPECT_TRUE(view_->progressWindow()->isVisible());

    api::GroupWebResult done;
    done.succeeded = true;
    sent_[0].completion(done);
    EXPECT_FALSE(view_->progressWindow()->isVisible());
    groups::CreateGroupCompleteWindow* complete = view_->completeWindow();
    ASSERT_NE(complete, nullptr);
    EXPECT_TRUE(complete->isVisible());
    // As a child of the view, the completion window is destroyed along with it.
    EXPECT_EQ(complete->parentWidget(), view_);
    QTest::mouseClick(&complete->finishedButton(), Qt::LeftButton);
    // Pressing the button hides both windows but must not delete them, since they are read here;
    // they go with window_ at the end.
    EXPECT_FALSE(complete->isVisible());
    EXPECT_FALSE(view_->isVisible());
}

} // namespace
