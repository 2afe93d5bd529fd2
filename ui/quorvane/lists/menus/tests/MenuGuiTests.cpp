/*
 * Checks the real menu widgets on top of the models: that the entries arrive as QActions with the
 * right text and state, and that triggering one reaches the fixture's fakes. It also covers
 * lifetimes, by destroying a menu while its question is still open and answering afterwards. The
 * model tests cover the rules in detail, so a few cases are enough here.
 */
#include "ui/quorvane/lists/menus/tests/MenuFixture.h"

#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/lists/menus/MnuAdmin.h"
#include "ui/quorvane/lists/menus/MnuContact.h"
#include "ui/quorvane/lists/menus/MnuGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <memory>

namespace menutest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The menu's entries as MenuFixture::describe writes them, read from the widgets.
std::vector<std::string> entries(const QMenu& menu) {
    // Marks are always added here, as if describe were called with marks set, so the expected
    // lists can be written the same way.
    std::vector<std::string> lines;
    for (const QAction* action : menu.actions()) {
        std::string line = action->isSeparator() ? "-" : action->text().toStdString();
        if (action->menu() != nullptr) {
            line += ">";
        }
        if (action->isChecked()) {
            line += " [x]";
        }
        if (!action->isEnabled()) {
            line += " (off)";
        }
        lines.push_back(line);
    }
    return lines;
}

// The title must match in full and without marks; the first match wins. A missing entry is
// recorded as a failure of the running test.
QAction* actionTitled(const QMenu& menu, const char* title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == QLatin1String(title)) {
            return action;
        }
    }
    ADD_FAILURE() << "no entry " << title;
    return nullptr;
}

class MenuGuiTest : public MenuFixture {
protected:
    // Qt widgets need an existing QApplication, so it is made before a test body builds its first
    // menu.
    MenuGuiTest() { (void)qvtest::testApplication<QApplication>(); }
};

TEST_F(MenuGuiTest, MemberMenuCarriesTheAdministrationSubmenu) {
    Q::Group* const group = this->group(7);
    setMember(group, me(), 33);
    setMember(group, contact(1), 2);
    lists::MnuContact menu(contact(1), group, services());
    EXPECT_EQ(menu.title(), QStringLiteral("Contact"));
    EXPECT_THAT(entries(menu), ElementsAre("Private Chat", "-", "Admin>", "-", "Profile"));

    // The cast shows that the submenu is a real MnuAdmin and not just a QMenu with the same title.
    auto* const admin = dynamic_cast<lists::MnuAdmin*>(actionTitled(menu, "Admin")->menu());
    ASSERT_NE(admin, nullptr);
    EXPECT_THAT(entries(*admin),
                ElementsAre("Admin", "Mod [x]", "Silence (off)", "Kick (off)", "Ban (off)"));

    // The contact already is a moderator (2), so choosing "Mod" takes the role away and sends 0.
    actionTitled(*admin, "Mod")->trigger();
    ASSERT_EQ(adminCalls_.size(), 1U);
    EXPECT_EQ(adminCalls_[0].action, 0);
    actionTitled(menu, "Private Chat")->trigger();
    EXPECT_THAT(chatsOpened_, ElementsAre(contact(1)));
}

TEST_F(MenuGuiTest, DeleteQuestionOutlivesTheMenu) {
    // Without a group this is the contact list's form of the menu, the one that has "Delete".
    auto menu = std::make_unique<lists::MnuContact>(contact(1), nullptr, services());
    EXPECT_THAT(entries(*menu), ElementsAre("Delete", "-", "Profile"));
    actionTitled(*menu, "Delete")->trigger();
    // Destroys the widget, its actions and its model; the open question must hold the contact by
    // itself.
    menu.reset();
    ASSERT_TRUE(alerts_.answer(0));
    EXPECT_THAT(deleted_, ElementsAre(contact(1)));
}

// Leaving and kicking ask first, Cancel the default, and the questions outlive their menus.
TEST_F(MenuGuiTest, LeaveAndKickAskFirstAndTheQuestionsOutliveTheMenus) {
    Q::Group* const group = this->group(5000000000);
    auto menu = std::make_unique<lists::MnuGroup>(group, services());
    EXPECT_EQ(menu->title(), QStringLiteral("Group"));
    EXPECT_THAT(entries(*menu), ElementsAre("Chat", "-", "Leave", "-", "Properties"));
    actionTitled(*menu, "Leave")->trigger();
    menu.reset();
    EXPECT_THAT(left_, IsEmpty());
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].buttons, (QStringList{"Cancel", "Leave"}));
    // Button 1 is "Leave".
    ASSERT_TRUE(alerts_.answer(1));
    EXPECT_THAT(left_, ElementsAre(group));

    // Makes the user the owner; to a plain member "Kick" would be disabled.
    setMember(group, me(), 33);
    auto member = std::make_unique<lists::MnuContact>(contact(1), group, services());
    auto* const admin = dynamic_cast<lists::MnuAdmin*>(actionTitled(*member, "Admin")->menu());
    ASSERT_NE(admin, nullptr);
    actionTitled(*admin, "Kick")->trigger();
    // The administration submenu goes together with the contact menu it belongs to, while the kick
    // question is still open.
    member.reset();
    EXPECT_THAT(adminCalls_, IsEmpty());
    // The answered question about leaving is still in the list, so the one about the kick is at
    // index 1.
    ASSERT_EQ(alerts_.alerts().size(), 2U);
    EXPECT_EQ(alerts_.alerts()[1].buttons, (QStringList{"Cancel", "Kick"}));
    ASSERT_TRUE(alerts_.answer(1));
    ASSERT_EQ(adminCalls_.size(), 1U);
    EXPECT_EQ(adminCalls_[0].action, 16);
    EXPECT_EQ(adminCalls_[0].target, contact(1));
}

} // namespace
} // namespace menutest
