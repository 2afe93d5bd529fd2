// Creating a group in the program against the demo world of the test chat server: the
// "CreateGroup" window fills its choosers from the demo's web API, sends the new group over
// the chat connection, shows its completion sheet, and the group the server made the user's
// own appears in the main window's group list.

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/groups/CreateGroupCompleteWindow.h"
#include "ui/quorvane/groups/CreateGroupWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// Finds windows and lists through Qt's own widget registries, so the checks apply to what the
// running program displays. The server is asked separately for the request it received.
class CreateGroupE2ETest : public e2e::DemoProgramTest {
protected:
    CreateGroupE2ETest() : DemoProgramTest("qv-creategroup") {}
    // The override is static state that outlives the fixture. Clearing it here also covers tests
    // that stop at a failed ASSERT, so a later test is not sent to this server's port.
    ~CreateGroupE2ETest() override { ui::ServiceHosts::setWebHostOverride({}); }

    static groups::CreateGroupWidget* createGroupWindow() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // A hidden window counts as absent, which lets the end of the test wait for null
            // without needing the widget to be deleted.
            if (auto* create = dynamic_cast<groups::CreateGroupWidget*>(window);
                create != nullptr && create->isVisible()) {
                return create;
            }
        }
        return nullptr;
    }

    // The names in the main window's group list.
    static QStringList groupListNames() {
        QStringList names;
        // The list is nested inside the main window, so a search of top-level windows would miss
        // it. A matching table without a model is skipped.
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* table = qobject_cast<QListView*>(widget);
            if (table == nullptr || table->objectName() != QStringLiteral("groupListTable") ||
                table->model() == nullptr) {
                continue;
            }
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                names << table->model()->index(row, 0).data().toString();
            }
        }
        return names;
    }

    // The query text of the server's group-create web request; empty when none came.
    std::string createParameters() {
        // Walks the requests from index 0 and returns the first match. An index past the last
        // request gets a reply other than OK, which ends the loop, as does a dead server's "ERR no
        // reply".
        for (int index = 0;; ++index) {
            const std::string reply = server_.command("WEBPARAMS " + std::to_string(index));
            if (reply.rfind("OK ", 0) != 0) {
                return {};
            }
            // Removes the control channel's escapes but leaves percent-encoding alone, so the
            // result compares directly with the query as sent.
            const std::string text = connectiontest::ChatServerProcess::unescape(reply.substr(3));
            if (text.find("action=quorvane.group.create") != std::string::npos) {
                return text;
            }
        }
    }

    // The service handle is released on both outcomes, and a missing contact yields 0.
    static long long myUserId() {
        ServiceHandle* const service = api::VX_GetMyService();
        const Q::Contact* const me = api::MyContactOf(service);
        api::VX_ReleaseService(service);
        return me != nullptr ? me->id : 0;
    }
};

TEST_F(CreateGroupE2ETest, ANewGroupIsCreatedAndAppearsInTheGroupList) {
    ASSERT_TRUE(server_.started());
    // Set before the program starts, so its web requests go to the demo's port from the beginning.
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    // Shows that the group is not there beforehand, so its later appearance comes from this test.
    ASSERT_FALSE(groupListNames().contains(QStringLiteral("night owls")));

    program_->shell().delegate().createGroup();
    groups::CreateGroupWidget* window = createGroupWindow();
    ASSERT_NE(window, nullptr);
    QComboBox& categories = window->categoryComboBox();
    QComboBox& languages = window->languageComboBox();
    // The choosers fill from web replies while events run, and both are awaited because either
    // could be the last to arrive.
    ASSERT_TRUE(
        qvtest::runEventsUntil([&] { return categories.count() > 0 && languages.count() > 0; }));
    EXPECT_EQ(categories.currentIndex(), -1);

    // Typing key by key passes the text through the field's input handling, which drops the
    // brackets: "Night [Owls]" becomes "Night Owls".
    QTest::keyClicks(&window->nameField(), QStringLiteral("Night [Owls]"));
    EXPECT_EQ(window->nameField().text(), "Night Owls");
    QTest::keyClicks(&window->descriptionField(), QStringLiteral("Owls & larks"));
    categories.setCurrentIndex(categories.findText(QStringLiteral("Music")));
    languages.setCurrentIndex(languages.findText(QStringLiteral("English")));
    // findText gives -1 for a missing entry, which would leave the chooser without a selection, so
    // the test stops here instead of sending an incomplete form.
    ASSERT_GE(categories.currentIndex(), 0);
    ASSERT_GE(languages.currentIndex(), 0);
    window->matureButton().setChecked(true);
    window->consentCheckBox().setChecked(true);
    QTest::mouseClick(&window->createButton(), Qt::LeftButton);

    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return window->completeWindow() != nullptr && window->completeWindow()->isVisible();
    }));
    // The whole string is compared, so parameter order counts too. The typed name is sent in lower
    // case, the mature button gives adult=1, the consent box agree_terms=1, and the untouched
    // setting hidden=0. Music and English appear as ids 14 and 1.
    EXPECT_EQ(createParameters(), "format=json&action=quorvane.group.create&name=night%20owls"
                                  "&user_id=" +
                                      std::to_string(myUserId()) +
                                      "&hidden=0&adult=1&agree_terms=1"
                                      "&short_description=Owls%20%26%20larks"
                                      "&language_id=1&category_id=14");
    // The list changes after the completion sheet is up, so it needs its own wait. On failure the
    // names present are printed, joined by bars.
    ASSERT_TRUE(qvtest::runEventsUntil([] {
        return groupListNames().contains(QStringLiteral("night owls"));
    })) << groupListNames().join(QLatin1Char('|')).toStdString();

    QTest::mouseClick(&window->completeWindow()->finishedButton(), Qt::LeftButton);
    EXPECT_TRUE(qvtest::runEventsUntil([] { return createGroupWindow() == nullptr; }));
}

} // namespace
