// A group chat's member drawer in the program, against the demo world of the test chat server:
// the sidebar control opens it on the group's member list, members who join and leave come and
// go, names that look like markup stay text, a member's menu offers his chat and opens his
// profile, and a double-click opens his chat.

#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/contactdetails/ContactDetailWindow.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using chat::ChatWindowController;
using chat::ChatWindowWidget;

constexpr long long kHikers = 7001;
constexpr long long kHana = 2009;

class MemberDrawerE2ETest : public e2e::DemoProgramTest {
protected:
    MemberDrawerE2ETest() : DemoProgramTest("qv-memberdrawer") {}

    // The member rows' names under every section, as the outline shows them.
    static QStringList memberNames(const lists::ContactListOutlineView& outline) {
        QStringList names;
        const QAbstractItemModel* const model = outline.model();
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                names.append(model->index(row, 0, parent).data().toString());
            }
        }
        return names;
    }

    // The row of the name, once the outline has laid it out; invalid when it is not shown.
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

    bool command(const std::string& line) { return server_.command(line).rfind("OK", 0) == 0; }
};

TEST_F(MemberDrawerE2ETest, TheDrawerListsTheMembersFollowsTrafficAndOpensAMembersChat) {
    ASSERT_TRUE(server_.started());
    // Two people whose names look like markup, not in the group yet.
    ASSERT_TRUE(command("ACCOUNT mallory pw id=3001 nick=<b>x</b> presence=1"));
    ASSERT_TRUE(command("ACCOUNT ampersand pw id=3002 nick=&amp; presence=1"));
    startAndSignIn();

    Q::Group* hikers = nullptr;
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        // The store keeps its own reference.
        hikers = api::VX_GetGroup(kHikers, false);
        api::VX_ReleaseGroup(hikers);
        return hikers != nullptr;
    }));
    api::call<api::commands::OpenGroupChat>(hikers);
    ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(hikers);
    ASSERT_NE(chat, nullptr);
    auto& window = static_cast<ChatWindowWidget&>(chat->view());
    ASSERT_NE(window.sidebarButton(), nullptr);
    EXPECT_FALSE(window.drawer()->isVisible());

    QTest::mouseClick(window.sidebarButton(), Qt::LeftButton);
    ASSERT_TRUE(window.drawer()->isVisible());
    ASSERT_NE(window.memberList(), nullptr);
    EXPECT_FALSE(window.memberList()->navigationView()->isVisible());
    lists::ContactListOutlineView& outline = *window.memberList()->outlineView();
    ASSERT_NE(chat->contactListController(), nullptr);
    EXPECT_EQ(chat->contactListController()->hGroup(), hikers);

    // The owner, the user and the other members; the group's own row is hidden.
    const QStringList members = {QStringLiteral("Alice Moreau"), QStringLiteral("Bruno"),
                                 QStringLiteral("Chen Wei"), QStringLiteral("Hana Sato"),
                                 QStringLiteral("Echo")};
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        const QStringList names = memberNames(outline);
        for (const QString& member : members) {
            if (!names.contains(member)) {
                return false;
            }
        }
        return true;
    })) << memberNames(outline).join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(memberNames(outline).contains(QStringLiteral("Hikers")));

    // Joining and leaving reach the open drawer; the names stay as they were typed.
    ASSERT_TRUE(command("TRAFFIC 7001 mallory join"));
    ASSERT_TRUE(command("TRAFFIC 7001 ampersand join"));
    ASSERT_TRUE(command("TRAFFIC 7001 bruno leave"));
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        const QStringList names = memberNames(outline);
        return names.contains(QStringLiteral("<b>x</b>")) &&
               names.contains(QStringLiteral("&amp;")) && !names.contains(QStringLiteral("Bruno"));
    })) << memberNames(outline).join(QLatin1Char(',')).toStdString();

    // A member's menu: his chat, the administration submenu and his profile; never "Delete".
    QModelIndex hana;
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        hana = rowNamed(outline, QStringLiteral("Hana Sato"));
        return hana.isValid();
    }));
    const std::unique_ptr<QMenu> menu(outline.menuForPoint(outline.visualRect(hana).center()));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            titles.append(action->text());
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Private Chat"), QStringLiteral("Admin"),
                                   QStringLiteral("Profile")}));
    // "Profile" opens the member's details through the program's opener.
    const auto profileShown = [] {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (dynamic_cast<profile::ContactDetailWindow*>(topLevel) != nullptr &&
                topLevel->isVisible()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(profileShown());
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Profile")) {
            action->trigger();
        }
    }
    EXPECT_TRUE(qvtest::runEventsUntil(profileShown));

    // A double-click opens the member's chat.
    Q::Contact* const hanaContact = VexilonClient::Instance()->GetContact(kHana, false);
    ASSERT_NE(hanaContact, nullptr);
    EXPECT_EQ(chat::ChatWindows::Instance()->FindChat(hanaContact), nullptr);
    QTest::mouseDClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier,
                       outline.visualRect(hana).center());
    EXPECT_NE(chat::ChatWindows::Instance()->FindChat(hanaContact), nullptr);

    // The control closes the drawer again; the list stays for the next opening.
    lists::ContactListController* const list = chat->contactListController();
    QTest::mouseClick(window.sidebarButton(), Qt::LeftButton);
    EXPECT_FALSE(window.drawer()->isVisible());
    QTest::mouseClick(window.sidebarButton(), Qt::LeftButton);
    EXPECT_TRUE(window.drawer()->isVisible());
    EXPECT_EQ(chat->contactListController(), list);
}

} // namespace
