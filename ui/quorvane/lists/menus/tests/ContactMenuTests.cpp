/*
 * Checks the entries of a contact's menu and what they do, through ContactMenuModel without
 * widgets. Whether a group is given decides the form of the menu: with one it offers chat and
 * administration, without one it offers deletion. Deletion goes through a question in alerts_, and
 * only its answer may put the contact into deleted_. The tests also count references, because the
 * menu and its open question must keep the contact alive on their own.
 */
#include "ui/quorvane/lists/menus/tests/MenuFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/quorvane/lists/menus/ContactMenuModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace menutest {
namespace {

using lists::ContactMenuModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ContactMenuTest : public MenuFixture {
protected:
    void setNickname(Q::Contact* contact, const char* nickname) {
        VX_CONTACTDATA record{};
        // The flag marks the nickname as the field being set; the others stay zero and unflagged.
        record.uFlags = VX_CONTACTDATA::kNickname;
        record.szNickname = nickname;
        api::VX_UpdateContact(contact, &record, true);
    }
};

TEST_F(ContactMenuTest, ItemsDependOnGroupAndHiddenDelete) {
    Q::Group* const group = this->group(7);
    struct Case {
        Q::Group* group;
        bool hideDelete;
        std::vector<std::string> items;
    };
    // Hiding "Delete" also removes its separator, so the menu does not start with a line. In a
    // group the setting changes nothing.
    const std::vector<Case> cases = {
        // The user's own contact list: delete, never administration.
        {nullptr, false, {"Delete", "-", "Profile"}},
        {nullptr, true, {"Profile"}},
        // A member list: chat and administration, never delete.
        {group, false, {"Private Chat", "-", "Admin>", "-", "Profile"}},
        {group, true, {"Private Chat", "-", "Admin>", "-", "Profile"}},
    };
    for (const Case& test : cases) {
        const auto menu =
            ContactMenuModel::make(contact(1), test.group, test.hideDelete, services());
        EXPECT_EQ(describe(menu->items()), test.items)
            << "group " << (test.group != nullptr) << ", hide " << test.hideDelete;
    }
}

TEST_F(ContactMenuTest, ChatAndProfileOpenTheirWindows) {
    Q::Contact* const bob = contact(1);
    const auto menu = ContactMenuModel::make(bob, group(7), false, services());
    menu->perform(ContactMenuModel::kChat);
    menu->perform(ContactMenuModel::kProfile);
    EXPECT_THAT(chatsOpened_, ElementsAre(bob));
    EXPECT_THAT(openers_.contacts, ElementsAre(bob));
    EXPECT_THAT(deleted_, IsEmpty());
}

TEST_F(ContactMenuTest, HoldsTheContactAndGroupWhileItLives) {
    Q::Contact* const bob = contact(1);
    Q::Group* const group = this->group(7);
    const int contactRefs = bob->refCount();
    const int groupRefs = group->refCount();
    {
        // The menu takes one reference to each object. The counts are compared with those from
        // before, since the fixture holds references too.
        const auto menu = ContactMenuModel::make(bob, group, false, services());
        EXPECT_EQ(bob->refCount(), contactRefs + 1);
        EXPECT_EQ(group->refCount(), groupRefs + 1);
        // Setting the same objects again must leave the counts alone; taking a new reference
        // without giving back the old one would show here as + 2.
        menu->setHGroup(group);
        menu->setHContact(bob);
        EXPECT_EQ(bob->refCount(), contactRefs + 1);
        EXPECT_EQ(group->refCount(), groupRefs + 1);
    }
    EXPECT_EQ(bob->refCount(), contactRefs);
    EXPECT_EQ(group->refCount(), groupRefs);
}

TEST_F(ContactMenuTest, DeleteAsksWithTheCurrentNicknameAndDeletesOnYes) {
    Q::Contact* const bob = contact(1);
    setNickname(bob, "Bob");
    auto menu = ContactMenuModel::make(bob, nullptr, false, services());
    // Renamed after the menu was made, so the question must read the name when "Delete" is chosen,
    // not keep the one from construction. The "&" must also come through single, not doubled as in
    // menu texts.
    setNickname(bob, "Bob & Co");
    menu->perform(ContactMenuModel::kDelete);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    const ui::Alert& alert = alerts_.alerts().front();
    EXPECT_EQ(alert.message, QStringLiteral("Delete contact 'Bob & Co'?"));
    EXPECT_EQ(alert.informativeText, QString());
    // The confirming button comes first here, so answer 0 deletes. The questions for leaving a
    // group and kicking have Cancel at 0.
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(alert.sheetWindow, &mainWindow_);

    // The menu is long gone when the sheet is answered; the question keeps what it needs.
    menu.reset();
    // Neither asking nor destroying the menu may delete anything; only the answer does.
    EXPECT_THAT(deleted_, IsEmpty());
    ASSERT_TRUE(alerts_.answer(0));
    EXPECT_THAT(deleted_, ElementsAre(bob));
}

TEST_F(ContactMenuTest, DeleteAnsweredNoOrWithoutAContactSendsNothing) {
    Q::Contact* const bob = contact(1);
    auto menu = ContactMenuModel::make(bob, nullptr, false, services());
    menu->deleteAction();
    // 1 is "No".
    ASSERT_TRUE(alerts_.answer(1));
    EXPECT_THAT(deleted_, IsEmpty());

    // A missing nickname asks about the empty name.
    EXPECT_EQ(alerts_.alerts().front().message, QStringLiteral("Delete contact ''?"));

    // Without a contact there is nothing to ask about, so the count stays at the one question from
    // before.
    menu->setHContact(nullptr);
    menu->deleteAction();
    EXPECT_EQ(alerts_.alerts().size(), 1U);
}

} // namespace
} // namespace menutest
