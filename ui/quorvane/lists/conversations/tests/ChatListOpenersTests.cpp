/*
 * Runs row commands through the program's window openers and the chat window registry, with a
 * recorder only where a group page or contact details would open. The controller gets messages and
 * alert answers as in the controller's own tests, but here a deletion has to reach a registered
 * chat window.
 */
#include "ui/quorvane/lists/conversations/ChatListWindowOpeners.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "tests/support/ui/ChatWindowFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/lists/conversations/ChatListController.h"
#include "ui/quorvane/lists/conversations/ChatListMenu.h"
#include "ui/quorvane/lists/conversations/tests/ChatListFixture.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One object takes both opener roles, so the test can tell a group page from contact details by
// the list that grew.
class RecordingOpeners final : public lists::GroupPropertiesOpener,
                               public lists::ContactDetailOpener {
public:
    void showGroupPropertiesForGroup(Q::Group* group) override { groups.push_back(group); }
    void showContactDetails(Q::Contact* contact) override { contacts.push_back(contact); }

    std::vector<Q::Group*> groups;
    std::vector<Q::Contact*> contacts;
};

// The row menu with the program's openers, against the chat window registry.
class ChatListOpenersTest : public chattest::ChatWindowFixture {
protected:
    ChatListOpenersTest()
        : openers_(recorded_, recorded_), controller_(roster_, openers_, alerts_, {}, timers_) {
        alice_ = contact(2);
        lounge_ = group(5);
    }

    // Declaration order matters: openers_ refers to recorded_, and controller_ is handed openers_,
    // roster_ and alerts_. Each is therefore built after what it uses and destroyed before it.
    RecordingOpeners recorded_;
    lists::ChatListWindowOpeners openers_;
    liststest::FakeContactRoster roster_;
    ui::RecordingAlertPresenter alerts_;
    lists::ChatListController controller_;
    Q::Contact* alice_ = nullptr;
    Q::Group* lounge_ = nullptr;
};

TEST_F(ChatListOpenersTest, DeletingARowClosesOnlyThatPartnersChatWindow) {
    Q::Message* const first = receive(alice_, me(), "hello", 1000);
    Q::Message* const second = receive(contact(3), lounge_, "all", 1001);
    api::VX_ReleaseMessage(first);
    api::VX_ReleaseMessage(second);
    (void)openChat(alice_, false);
    (void)openChat(lounge_, true);
    ASSERT_EQ(controller_.dataSource().numberOfRows(), 2U);

    // lounge_ spoke at 1001 and alice_ at 1000, so alice_ is row 1.
    controller_.perform(*controller_.menuForRow(1), lists::ChatListMenu::Action::Delete);
    ASSERT_TRUE(alerts_.answer(0)) << "Delete";
    // The main queue is run before the registry is asked, so that any work left by the close is
    // done.
    main_.pump();
    EXPECT_EQ(chat::ChatWindows::Instance()->FindChat(alice_), nullptr);
    EXPECT_NE(chat::ChatWindows::Instance()->FindChat(lounge_), nullptr);
    EXPECT_EQ(controller_.dataSource().numberOfRows(), 1U);

    // With alice_ gone the group is the only row left, and its properties must go to the group
    // opener alone.
    controller_.perform(*controller_.menuForRow(0), lists::ChatListMenu::Action::Properties);
    EXPECT_EQ(recorded_.groups, std::vector<Q::Group*>({lounge_}));
    EXPECT_TRUE(recorded_.contacts.empty());
}

} // namespace
