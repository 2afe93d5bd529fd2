#include "core/api/ApiLocation.h"
#include "platform/location/NmeaLogPositionSource.h"
#include "tests/support/RunEvents.h"
#include "tests/support/ui/ProgramWindows.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/contactdetails/ContactDetailWindow.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"
#include "ui/quorvane/lists/contacts/ContactListPages.h"
#include "ui/quorvane/lists/contacts/ContactListSection.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"
#include "ui/quorvane/lists/conversations/ChatListPage.h"
#include "ui/quorvane/lists/home/AwaitingContacts.h"
#include "ui/quorvane/lists/home/HomePage.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/StatusBarWidget.h"
#include "ui/quorvane/shell/TrayTile.h"

#include "platform/appkit/ElidedLabel.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/web/WebEngineApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The program as main makes it, against the demo world on the test chat server, with its
// settings and history in a temporary folder.
class ProgramE2ETest : public ::testing::Test {
protected:
    ProgramE2ETest() {
        qvtest::webEngineApplication(&shell::ShellApplication::createApplication);
        shell::CommandLineOptions options;
        options.configDir = QString::fromStdString(folder_.path());
        options.server = ui::ServerOverride{"127.0.0.1", server_.port()};
        program_ = std::make_unique<app::QuorvaneProgram>(options);
        program_->launch();
    }
    ~ProgramE2ETest() override {
        program_->terminate();
        program_.reset();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QWidget* accountWindow() const { return qvtest::accountWindow(*program_); }
    [[nodiscard]] QString statusTitle() const { return qvtest::statusTitle(*program_); }
    [[nodiscard]] const shell::DockTileState& tile() const {
        return program_->shell().host().trayTile()->state();
    }

    // Types the demo account into the sign-in window and presses Sign In; returns once the
    // status bar says the user is online.
    void signIn() {
        ASSERT_TRUE(qvtest::signInThroughTheWindow(*program_, QStringLiteral("demo"),
                                                   QStringLiteral("demo1234")))
            << statusTitle().toStdString();
    }

    template <class Page>
    [[nodiscard]] Page& page(int index) const {
        return dynamic_cast<Page&>(*program_->shell().host().mainWindowController()->page(index));
    }
    // The contacts page's section rows as they read: "Online (9)".
    [[nodiscard]] QStringList contactSections() const {
        QStringList titles;
        lists::ContactListSource* const source =
            page<lists::ContactsPage>(2).controller().dataSource();
        for (int i = 0; source != nullptr && i < source->numberOfTopLevelRows(); ++i) {
            if (lists::ContactListSection* const section = source->sectionAtIndex(i)) {
                titles << section->description();
            }
        }
        return titles;
    }
    // The conversation list's rows as "name:unread", top first.
    [[nodiscard]] QStringList conversations() const {
        QStringList rows;
        for (const auto& item : page<lists::ChatListPage>(1).controller().dataSource().items()) {
            const lists::ChatListItemCell::Content content =
                lists::ChatListItemCell(item).content();
            rows << QStringLiteral("%1:%2").arg(content.name).arg(content.unreadCount);
        }
        return rows;
    }

    connectiontest::ChatServerProcess server_{QV_DEMO_SERVER_SCRIPT};
    qvtest::TempFolder folder_{"qv-program"};
    std::unique_ptr<app::QuorvaneProgram> program_;
};

// Signed in through the sign-in window's own controls, the status bar follows the connection
// to "Online", and the tile's badges follow the unread private and group messages.
TEST_F(ProgramE2ETest, SignsInThroughTheWindowAndTheTileFollowsUnreadMessages) {
    ASSERT_TRUE(server_.started());
    ASSERT_TRUE(qvtest::runEventsUntil(
        [this] { return accountWindow() != nullptr && accountWindow()->isVisible(); }));
    EXPECT_EQ(statusTitle(), QStringLiteral("Offline"));
    EXPECT_FALSE(tile().connected);

    signIn();
    EXPECT_EQ(statusTitle(), QStringLiteral("Demo User - Online"));
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return tile().connected; }));
    // The messages kept while the user was away: three from Alice and one from Bruno.
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return tile().label == QStringLiteral("4"); }))
        << tile().label.toStdString();
    EXPECT_EQ(tile().secondaryBadge, 0);

    EXPECT_EQ(server_.command("say kira demo text/plain Hello\\x20there").rfind("OK", 0), 0u);
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return tile().label == QStringLiteral("5"); }))
        << tile().label.toStdString();
    EXPECT_EQ(server_.command("say alice g:7001 text/plain Trail\\x20is\\x20open").rfind("OK", 0),
              0u);
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return tile().secondaryBadge == 1; }));
    EXPECT_EQ(tile().label, QStringLiteral("5"));
}

// Start-up makes the location plug-in: shown once online, and, with the demo's walk as the
// position where the machine has no location service, automatic sharing reports a position to
// the server ten seconds after the user switched it on.
TEST_F(ProgramE2ETest, LocationPlugInStartsWithTheProgramAndReportsToTheServer) {
    ASSERT_TRUE(server_.started());
    program_->usePositionLog(platform::location::NmeaLogPositionSources::builtInLog());
    ASSERT_TRUE(qvtest::runEventsUntil(
        [this] { return accountWindow() != nullptr && accountWindow()->isVisible(); }));
    EXPECT_FALSE(api::VX_IsLocationPluginShown());
    signIn();
    ASSERT_TRUE(qvtest::runEventsUntil([] { return api::VX_IsLocationPluginShown(); }));
    // Opening the location menu is the opt-in; "Enabled (Auto)" stores mode 2.
    api::VX_LocationOptIn();
    api::VX_SetLocationMode(api::kLocationModeAuto, true);
    EXPECT_EQ(api::VX_GetLocationMode(), api::kLocationModeAuto);
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(qvtest::runEventsUntil(
        [this] { return server_.command("PLSWAIT 0 1").rfind("OK", 0) == 0; }, 30000));
    EXPECT_GE(waited.elapsed(), 9000);
    const std::string seen = server_.command("PLSSEEN");
    EXPECT_EQ(seen.rfind("OK LOC:demo:acc=", 0), 0u) << seen;
    api::VX_SetLocationMode(api::kLocationModeOff, true);
}

// The window that signed the user in was a wizard; once the sign-in went through, Account...
// opens the account editor with the user's nickname, not the wizard again.
TEST_F(ProgramE2ETest, AccountAfterSigningInIsTheEditor) {
    ASSERT_TRUE(server_.started());
    signIn();
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return !accountWindow()->isVisible(); }));

    program_->shell().delegate().showServiceEditControllerForPrimaryService();
    QWidget* window = accountWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* nickname = window->findChild<QLineEdit*>(QStringLiteral("identityNicknameTextField"));
    ASSERT_NE(nickname, nullptr);
    EXPECT_TRUE(nickname->isVisible());
    EXPECT_EQ(nickname->text(), QStringLiteral("Demo User"));
    const auto* username = window->findChild<QLineEdit*>(QStringLiteral("usernameTextField"));
    EXPECT_TRUE(username == nullptr || !username->isVisible());
}

// The lists follow the server: the demo world's contacts in their sections, a contact coming
// online moves between them, a message brings its conversation to the top with its count, and
// accepting the friend request reaches the server.
TEST_F(ProgramE2ETest, ListsFollowTheServer) {
    ASSERT_TRUE(server_.started());
    signIn();
    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return contactSections() == QStringList{"Online (9)", "Offline (3)"};
    })) << contactSections().join(u',').toStdString();
    EXPECT_EQ(server_.command("presence farah 1"), "OK");
    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return contactSections() == QStringList{"Online (10)", "Offline (2)"};
    })) << contactSections().join(u',').toStdString();

    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return conversations() == QStringList{"Alice Moreau:3", "Bruno:1"};
    })) << conversations().join(u',').toStdString();
    EXPECT_EQ(server_.command("say bruno demo text/plain One\\x20more").rfind("OK", 0), 0u);
    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return conversations() == QStringList{"Bruno:2", "Alice Moreau:3"};
    })) << conversations().join(u',').toStdString();

    // Lena, who is no contact yet, asked to be added: accepting asks whether to add her back.
    lists::HomeViewController& home = page<lists::HomePage>(0).controller();
    home.animateToAwaitingContactsList();
    ASSERT_NE(home.awaitingContactsViewController(), nullptr);
    lists::AwaitingContactsViewController& requests = *home.awaitingContactsViewController();
    ASSERT_TRUE(
        qvtest::runEventsUntil([&requests] { return requests.dataSource().numberOfRows() == 1; }));
    std::unique_ptr<lists::MnuAwaitingContact> menu = requests.menuForRow(0);
    ASSERT_NE(menu, nullptr);
    menu->perform(lists::MnuAwaitingContact::Action::Accept);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(qvtest::runEventsUntil([&question] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                question = box;
            }
        }
        return question != nullptr;
    }));
    for (QAbstractButton* button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::AcceptRole) {
            button->click(); // Yes
            break;
        }
    }
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return server_.command("asked demo") == "OK"; }))
        << server_.command("asked demo");
    ASSERT_TRUE(qvtest::runEventsUntil(
        [this] { return server_.command("contacts demo").find("lena") != std::string::npos; }));
}

// The contact list's menu opens a contact's details: the window shows the general page, the
// extended profile and the shared place that the server holds for the contact.
TEST_F(ProgramE2ETest, ContactDetailsOpenFromTheContactListWithTheirPages) {
    ASSERT_TRUE(server_.started());
    signIn();
    program_->shell().host().mainWindowController()->showContacts();
    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return contactSections() == QStringList{"Online (9)", "Offline (3)"};
    }));
    lists::ContactListOutlineView* outline = nullptr;
    QModelIndex alice;
    for (auto* view :
         program_->shell().host().mainWindow()->findChildren<lists::ContactListOutlineView*>()) {
        QAbstractItemModel* model = view->model();
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (model->data(index).toString().contains(QStringLiteral("Alice Moreau"))) {
                    outline = view;
                    alice = index;
                }
            }
        }
    }
    ASSERT_NE(outline, nullptr);
    outline->scrollTo(alice);
    std::unique_ptr<QMenu> menu(outline->menuForPoint(outline->visualRect(alice).center()));
    ASSERT_NE(menu, nullptr);
    QAction* profile = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Profile")) {
            profile = action;
        }
    }
    ASSERT_NE(profile, nullptr);
    profile->trigger();

    profile::ContactDetailWindow* window = nullptr;
    ASSERT_TRUE(qvtest::runEventsUntil([&window] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* details = dynamic_cast<profile::ContactDetailWindow*>(top);
                details != nullptr && details->isVisible()) {
                window = details;
            }
        }
        return window != nullptr;
    }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Alice Moreau"));
    EXPECT_TRUE(window->pageHTML(0).contains(QStringLiteral("Walking the dog")));
    EXPECT_EQ(window->blockButton().text(), QStringLiteral("Block Contact"));
    EXPECT_EQ(window->addButton().text(), QStringLiteral("Delete Contact"));
    // The profile and the place come with the profile that the window asked for.
    ASSERT_TRUE(qvtest::runEventsUntil([window] {
        return window->pageHTML(1).contains(QStringLiteral("Alice Jeanne Moreau")) &&
               window->pageHTML(2).contains(QStringLiteral("Lyon"));
    })) << window->pageHTML(1).toStdString();
    EXPECT_TRUE(window->pageHTML(1).contains(QStringLiteral("Dog walker")));
    EXPECT_TRUE(window->pageHTML(2).contains(QStringLiteral("45.7640")));
    window->close();
}

} // namespace
