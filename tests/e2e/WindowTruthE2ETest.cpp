// What the program's windows say is what holds, against the demo world of the test chat server:
// the presence the user chooses is on the state button and in the status bar, and the server
// has it; a group's members who are not the user's contacts show their names and presence, and
// a chat with one is titled with the name; the owner's Mod and Kick reach the server and the
// members panel, a kick only after the user said yes.

#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/web/PageScript.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"
#include "ui/quorvane/lists/menus/MnuAdmin.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using chat::ChatWindowController;
using chat::ChatWindowWidget;

constexpr long long kBookClub = 7002;
constexpr long long kIvo = 2010;
constexpr long long kKira = 2012;

class WindowTruthE2ETest : public e2e::DemoProgramTest {
protected:
    WindowTruthE2ETest() : DemoProgramTest("qv-windowtruth") {}

    // The menu that a click popped up, once it is on screen.
    static QMenu* poppedUpMenu() {
        QMenu* found = nullptr;
        qvtest::runEventsUntil([&] {
            found = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return found != nullptr && found->isVisible();
        });
        return found;
    }

    static QAction* actionTitled(const QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }

    static QMessageBox* question() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window);
                box != nullptr && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    // Book Club's chat with its member drawer open; its outline.
    lists::ContactListOutlineView* openBookClubDrawer() {
        Q::Group* club = nullptr;
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            club = api::VX_GetGroup(kBookClub, false);
            api::VX_ReleaseGroup(club);
            return club != nullptr;
        }));
        if (club == nullptr) {
            return nullptr;
        }
        chat::ChatWindows::OpenGroupChat(chat::ChatWindows::Instance(), club);
        ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(club);
        EXPECT_NE(chat, nullptr);
        if (chat == nullptr) {
            return nullptr;
        }
        auto& window = static_cast<ChatWindowWidget&>(chat->view());
        QTest::mouseClick(window.sidebarButton(), Qt::LeftButton);
        return window.memberList() != nullptr ? window.memberList()->outlineView() : nullptr;
    }

    // "Section/Name" of every member row, as the drawer lists them.
    static QStringList rows(const lists::ContactListOutlineView& outline) {
        QStringList out;
        const QAbstractItemModel* const model = outline.model();
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                // The section's title without its count ("Online (4)").
                out.append(parent.data().toString().section(QStringLiteral(" ("), 0, 0) +
                           QLatin1Char('/') + model->index(row, 0, parent).data().toString());
            }
        }
        return out;
    }

    static QModelIndex rowNamed(const lists::ContactListOutlineView& outline, const QString& name) {
        const QAbstractItemModel* const model = outline.model();
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data().toString() == name && outline.visualRect(index).isValid()) {
                    return index;
                }
            }
        }
        return {};
    }

    // Chooses the member's Admin > title in the drawer.
    static void chooseAdmin(lists::ContactListOutlineView& outline, const QString& member,
                            const QString& title) {
        QModelIndex row;
        ASSERT_TRUE(qvtest::runEventsUntil([&] {
            row = rowNamed(outline, member);
            return row.isValid();
        })) << rows(outline).join(QLatin1Char(',')).toStdString();
        const std::unique_ptr<QMenu> menu(outline.menuForPoint(outline.visualRect(row).center()));
        ASSERT_NE(menu, nullptr);
        QAction* const admin = actionTitled(*menu, QStringLiteral("Admin"));
        ASSERT_NE(admin, nullptr);
        ASSERT_NE(admin->menu(), nullptr);
        QAction* const chosen = actionTitled(*admin->menu(), title);
        ASSERT_NE(chosen, nullptr);
        ASSERT_TRUE(chosen->isEnabled());
        chosen->trigger();
    }

    std::string members() { return server_.command("MEMBERS 7002"); }
};

// Each presence chosen from the state button's menu shows on the button and in the status bar,
// and is the one the server holds.
TEST_F(WindowTruthE2ETest, TheChosenPresenceIsOnTheButtonAndInTheStatusBar) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();
    shell::MainWindow* const main = program_->shell().host().mainWindow();
    ASSERT_NE(main, nullptr);
    QToolButton* const button = main->stateButton();
    EXPECT_EQ(button->text(), QStringLiteral("Online \u25BE"));

    const struct {
        const char* title;
        int status;
    } choices[] = {{"Away", 2}, {"Busy", 5}, {"Invisible", 3}, {"Online", 1}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.title);
        const QString title = QString::fromLatin1(choice.title);
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu* const menu = poppedUpMenu();
        ASSERT_NE(menu, nullptr);
        QAction* const action = actionTitled(*menu, title);
        ASSERT_NE(action, nullptr);
        action->trigger();
        menu->close();
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            return button->text() == title + QStringLiteral(" \u25BE") &&
                   qvtest::statusTitle(*program_) == QStringLiteral("Demo User - ") + title;
        })) << button->text().toStdString()
            << " / " << qvtest::statusTitle(*program_).toStdString();
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            return server_.command("PRESENCEOF demo") == "OK " + std::to_string(choice.status);
        })) << server_.command("PRESENCEOF demo");
    }
}

// Signed in as alice, whose only contact is the demo user: Book Club's other members show
// their names and presence, and a double-click opens a chat titled with the member's name.
TEST_F(WindowTruthE2ETest, MembersWhoAreNotContactsShowTheirNamesAndPresence) {
    ASSERT_TRUE(server_.started());
    startAndSignIn(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    lists::ContactListOutlineView* const outline = openBookClubDrawer();
    ASSERT_NE(outline, nullptr);
    const QStringList expected = {QStringLiteral("Online/Kira Lind"), QStringLiteral("Online/Ivo"),
                                  QStringLiteral("Online/Echo"),
                                  QStringLiteral("Offline/Demo User")};
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        const QStringList shown = rows(*outline);
        for (const QString& row : expected) {
            if (!shown.contains(row)) {
                return false;
            }
        }
        return !shown.join(QLatin1Char(',')).contains(QStringLiteral("Unknown"));
    })) << rows(*outline).join(QLatin1Char(',')).toStdString();

    // Kira signs off: the drawer moves her to Offline.
    ASSERT_EQ(server_.command("PRESENCE kira 0"), "OK");
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        return rows(*outline).contains(QStringLiteral("Offline/Kira Lind"));
    })) << rows(*outline).join(QLatin1Char(',')).toStdString();

    QModelIndex ivo;
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        ivo = rowNamed(*outline, QStringLiteral("Ivo"));
        return ivo.isValid();
    }));
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier,
                       outline->visualRect(ivo).center());
    Q::Contact* const ivoContact = VexilonClient::Instance()->GetContact(kIvo, false);
    ASSERT_NE(ivoContact, nullptr);
    ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(ivoContact);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(static_cast<ChatWindowWidget&>(chat->view()).windowTitle(), QStringLiteral("Ivo"));
}

// As Book Club's owner: Mod makes Kira a moderator on the server and in the panel; Kick asks
// first, Cancel (the default) keeps Ivo, "Kick" takes him out of the group and the panel.
TEST_F(WindowTruthE2ETest, TheOwnersModAndKickReachTheServerAndThePanel) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();
    lists::ContactListOutlineView* const outline = openBookClubDrawer();
    ASSERT_NE(outline, nullptr);
    Q::Group* const club = api::VX_GetGroup(kBookClub, false);
    ASSERT_NE(club, nullptr);
    api::VX_ReleaseGroup(club);
    Q::Contact* const kira = VexilonClient::Instance()->GetContact(kKira, false);
    ASSERT_NE(kira, nullptr);

    chooseAdmin(*outline, QStringLiteral("Kira Lind"), QStringLiteral("Mod"));
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        std::uint32_t state = 0;
        api::VX_GetGroupMemberCapability(club, kira, &state);
        return state == 2 && members().find("kira:2") != std::string::npos;
    })) << members();
    EXPECT_EQ(question(), nullptr);

    chooseAdmin(*outline, QStringLiteral("Ivo"), QStringLiteral("Kick"));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return (box = question()) != nullptr; }));
    EXPECT_EQ(box->text(), QStringLiteral("Kick member 'Ivo'?"));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    box->defaultButton()->click();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return question() == nullptr; }));
    qvtest::runEventsUntil([] { return false; }, 200);
    EXPECT_NE(members().find("ivo:0"), std::string::npos) << members();

    chooseAdmin(*outline, QStringLiteral("Ivo"), QStringLiteral("Kick"));
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return (box = question()) != nullptr; }));
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == QStringLiteral("Kick")) {
            candidate->click();
        }
    }
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        return members().find("ivo:") == std::string::npos &&
               !rows(*outline).join(QLatin1Char(',')).contains(QStringLiteral("Ivo"));
    })) << members()
        << " " << rows(*outline).join(QLatin1Char(',')).toStdString();
}

// An administrator's action in Book Club names who acted on whom, in the log line and after
// the group in the Chats row (where the banner's text comes from too): for the owner who acted
// and for the member acted on, each of whom is named by his own client.
TEST_F(WindowTruthE2ETest, AnAdminActionNamesTheActorAndTheMember) {
    struct Case {
        const char* user;
        const char* password;
        const char* command;
        const char* line;
    };
    const Case cases[] = {
        {"demo", "demo1234", "ADMIN 7002 demo ivo 16", "Demo User kicked Ivo"},
        {"alice", "alice-pw", "ADMIN 7002 demo alice 2", "Demo User modded Alice Moreau"},
    };
    ASSERT_TRUE(server_.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const qvtest::TempFolder own(std::string("qv-admin-") + c.user);
        startAndSignIn(QString::fromLatin1(c.user), QString::fromLatin1(c.password), own.path());
        Q::Group* club = nullptr;
        ASSERT_TRUE(qvtest::runEventsUntil([&] {
            club = api::VX_GetGroup(kBookClub, false);
            api::VX_ReleaseGroup(club);
            return club != nullptr;
        }));
        chat::ChatWindows::OpenGroupChat(chat::ChatWindows::Instance(), club);
        ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(club);
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(qvtest::runEventsUntil([&] { return chat->chatLog().itemCount() >= 1; }));
        const std::size_t before = chat->chatLog().itemCount();
        ASSERT_EQ(server_.command(c.command).rfind("OK", 0), 0U);

        QWebEnginePage& log = *static_cast<ChatWindowWidget&>(chat->view()).chatLogWidget().page();
        QString text;
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            text = qvtest::pageScript(log, QStringLiteral("document.body.innerText")).toString();
            return chat->chatLog().itemCount() > before &&
                   text.contains(QString::fromLatin1(c.line));
        })) << text.toStdString();
        QString row;
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            for (const QString& each : chatRows()) {
                if (each.startsWith(QStringLiteral("Book Club|"))) {
                    row = each;
                }
            }
            return row.startsWith(QStringLiteral("Book Club|Demo User: Admin Action|"));
        })) << row.toStdString()
            << " / " << chatRows().join(QLatin1Char(',')).toStdString();

        program_->terminate();
        program_.reset();
        QCoreApplication::processEvents();
    }
}

} // namespace
