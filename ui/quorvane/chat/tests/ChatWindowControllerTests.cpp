// The chat window's controller: the registry, the routing of new messages, the read-only
// rules, sending from the composer, dropped pictures and push-to-talk.

#include "core/api/DataStoreObjects.h"
#include "tests/support/ui/ChatWindowFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiStore.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/TempFolder.h"
#include "tests/support/core/StoreFixture.h"
#include "tests/support/ui/CountingAvatarPictures.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/ComposePanels.h"
#include "ui/quorvane/chat/ComposerGeometry.h"
#include "ui/quorvane/chat/PushToTalkController.h"
#include "ui/quorvane/chat/QtChatWindowDesktop.h"
#include "ui/quorvane/chatlog/VoiceRx.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace chattest {
namespace {

using chat::ChatWindowController;
using chat::ChatWindows;

// Catches "messages.new.outgoing".
class Outgoing {
public:
    // Recording starts with construction, so an object made in the middle of a test counts what is
    // sent from there on and nothing earlier.
    Outgoing() : recorder_("messages.new.outgoing") {}
    [[nodiscard]] std::size_t count() const { return recorder_.arguments.size(); }
    // Needs at least one recorded event, as back() on an empty list is undefined; the tests have
    // seen a count above zero before they call it.
    [[nodiscard]] Q::Message* last() const {
        return static_cast<Q::Message*>(recorder_.arguments.back());
    }

private:
    qvtest::EventRecorder recorder_;
};

class ChatWindowControllerTest : public ChatWindowFixture {};

TEST_F(ChatWindowControllerTest, OneWindowPerConversationAndReopeningBringsTheSameForward) {
    Q::Contact* const bob = contact(5);
    Q::Group* const hikers = group(5);
    ChatWindowController& first = openChat(bob, false);
    ChatWindowController& again = openChat(bob, false);
    EXPECT_EQ(&first, &again);
    // Two show requests on one view: the second opening brought the existing window forward and
    // made no new one.
    EXPECT_EQ(viewOf(first).showRequests, 2);
    EXPECT_EQ(desktop_.views.size(), 1U);

    // Equal numbers, different objects: two windows.
    ChatWindowController& group = openChat(hikers, true);
    EXPECT_NE(&group, &first);
    EXPECT_TRUE(group.targetIsGroup());
    EXPECT_EQ(ChatWindows::Instance()->size(), 2U);

    // Minimised opening of an open chat only asks for attention.
    ChatWindows::Instance()->OpenChatMinimised(bob, false);
    EXPECT_EQ(ChatWindows::Instance()->size(), 2U);
    EXPECT_EQ(viewOf(first).attentionRequests, 1);
    EXPECT_FALSE(viewOf(first).miniaturised);
    Q::Contact* const carol = contact(6);
    ChatWindows::Instance()->OpenChatMinimised(carol, false);
    ChatWindowController* const minimised = ChatWindows::Instance()->FindChat(carol);
    ASSERT_NE(minimised, nullptr);
    EXPECT_TRUE(viewOf(*minimised).miniaturised);
    // A chat first opened minimised asks for attention once and is not shown, unlike the open chat
    // above, which stayed where it was.
    EXPECT_EQ(viewOf(*minimised).attentionRequests, 1);
    EXPECT_EQ(viewOf(*minimised).showRequests, 0);

    // Forgetting a target without a window changes nothing.
    ChatWindows::Instance()->RemoveChat(contact(7));
    // The three are the windows of bob, the hikers and carol; contact 7 never had one.
    EXPECT_EQ(ChatWindows::Instance()->size(), 3U);
}

TEST_F(ChatWindowControllerTest, ClosingForgetsTheWindowAndTheNextOpenLoadsAfresh) {
    Q::Contact* const bob = contact(5);
    receiveComplete(bob, me(), "stored");
    ChatWindowController& first = openChat(bob, false);
    // A weak pointer, so that watching the controller does not keep it alive.
    const std::weak_ptr<ChatWindowController> weak = first.weak_from_this();
    ASSERT_EQ(viewOf(first).log.payloads(), std::vector<std::string>{"stored"});
    // Escape performs a close as the close button does.
    viewOf(first).performClose();
    // The registry forgets the chat at once, but the controller lives until the main queue is
    // pumped. That is why the view may still be read on the next line, and why nothing may touch
    // it after the pump.
    EXPECT_EQ(ChatWindows::Instance()->FindChat(bob), nullptr);
    EXPECT_TRUE(viewOf(first).log.closed);
    EXPECT_FALSE(weak.expired());
    main_.pump();
    EXPECT_TRUE(weak.expired());

    ChatWindowController& second = openChat(bob, false);
    EXPECT_EQ(viewOf(second).log.payloads(), std::vector<std::string>{"stored"});
    // The second window has a log of its own, filled by a single load, so the stored message is
    // there once.
    EXPECT_EQ(viewOf(second).log.loads, 1);
}

// Escape closes a chat as its close button does; what was typed and not sent is there again
// when that conversation's chat opens, and only there.
TEST_F(ChatWindowControllerTest, UnsentTextComesBackWithItsConversation) {
    Q::Contact* const bob = contact(5);
    Q::Contact* const carol = contact(6);
    // A group with bob's number: unsent text kept by number alone would turn up in the wrong chat.
    Q::Group* const sameNumber = group(5);
    std::uint32_t member = 0;
    // A chat of a group the user is not in is read-only. Membership opens the composer, so the
    // empty field checked below is a writable one.
    api::VX_SetGroupMember(sameNumber, me(), &member);
    ChatWindowController& first = openChat(bob, false);
    viewOf(first).text = QStringLiteral("half a th\u00f6ught");
    viewOf(first).performClose();
    main_.pump();
    ASSERT_EQ(ChatWindows::Instance()->FindChat(bob), nullptr);

    EXPECT_TRUE(viewOf(openChat(carol, false)).text.isEmpty());
    EXPECT_TRUE(viewOf(openChat(sameNumber, true)).text.isEmpty());
    ChatWindowController& again = openChat(bob, false);
    EXPECT_EQ(viewOf(again).text, QStringLiteral("half a th\u00f6ught"));

    // Sent, it is gone: the next window starts empty.
    Outgoing outgoing;
    // Sending must drop the kept text as well as empty the field, or the sent words would come
    // back with the next window.
    again.expandingTextViewOnEnterKey();
    EXPECT_EQ(outgoing.count(), 1U);
    viewOf(again).performClose();
    main_.pump();
    EXPECT_TRUE(viewOf(openChat(bob, false)).text.isEmpty());
}

TEST_F(ChatWindowControllerTest, TheRegistryTakesItsFunctionsWithIt) {
    EXPECT_TRUE(api::VX_FunctionExists("Messaging/Chat/Contact", nullptr, nullptr));
    EXPECT_TRUE(api::VX_FunctionExists("Messaging/Chat/Group", nullptr, nullptr));
    openChat(contact(5), false);
    // The fixture's registry ends here, through the guard that installed it.
    ChatWindows::DestroyInstance();
    // Both names have to go with the registry, or a later call would reach an object that no
    // longer exists.
    EXPECT_FALSE(api::VX_FunctionExists("Messaging/Chat/Contact", nullptr, nullptr));
    EXPECT_FALSE(api::VX_FunctionExists("Messaging/Chat/Group", nullptr, nullptr));
    main_.pump();
}

TEST_F(ChatWindowControllerTest, MessagesReachOnlyTheWindowOfTheirConversationAndAreRead) {
    Q::Contact* const bob = contact(5);
    Q::Contact* const carol = contact(6);
    Q::Group* const hikers = group(77);
    ChatWindowController& bobChat = openChat(bob, false);
    ChatWindowController& groupChat = openChat(hikers, true);

    Q::Message* const fromCarol = receive(carol, me(), "to me from carol");
    Q::Message* const fromBob = receive(bob, me(), "to me from bob");
    // A group message goes by its target, whoever sent it.
    Q::Message* const inGroup = receive(carol, hikers, "in the group");
    // Bob's own chat is open too, yet the message must go to the group's window alone, because the
    // target decides before the sender.
    Q::Message* const bobInGroup = receive(bob, hikers, "bob in the group");

    EXPECT_EQ(viewOf(bobChat).log.payloads(), std::vector<std::string>{"to me from bob"});
    EXPECT_EQ(viewOf(groupChat).log.payloads(),
              (std::vector<std::string>{"in the group", "bob in the group"}));
    // Carol has no open chat, so nothing has shown her message and it stays unread.
    EXPECT_FALSE(fromCarol->isRead);
    EXPECT_TRUE(fromBob->isRead);
    EXPECT_TRUE(inGroup->isRead);
    // The test holds a reference to each message it received and gives it back here, after the
    // last look at the read marks.
    for (Q::Message* message : {fromCarol, fromBob, inGroup, bobInGroup}) {
        api::VX_ReleaseMessage(message);
    }
}

TEST_F(ChatWindowControllerTest, ReadOnlyByCapabilityBlockingAndBan) {
    Q::Group* const hikers = group(77);
    ChatWindowController& chat = openChat(hikers, true);
    // Not a member.
    EXPECT_TRUE(chat.isReadOnly());
    struct Case {
        std::uint32_t capability;
        bool readOnly;
    };
    // The values 4, 8 and 16 close the composer. 33 is 32 + 1 and holds none of those bits, so it
    // leaves the composer open.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{33, false},
                         Case{4, true}, Case{8, true}, Case{16, true}}) {
        SCOPED_TRACE(c.capability);
        std::uint32_t capability = c.capability;
        api::VX_SetGroupMember(hikers, me(), &capability);
        EXPECT_EQ(chat.isReadOnly(), c.readOnly);
    }
    EXPECT_TRUE(chat::isReadOnlyCapability(256) == false);

    // A ban announced by an admin line closes the composer at once.
    std::uint32_t member = 0;
    api::VX_SetGroupMember(hikers, me(), &member);
    // Brings the panels in line with the membership just set, so the ban below starts from an open
    // composer and its effect can be seen.
    chat.updateVisibleComposePanels();
    EXPECT_TRUE(viewOf(chat).panels.textFieldVisible);
    std::uint32_t banned = 4;
    // The new capability is in place before the admin line arrives, since the line is what makes
    // the window look at it again. The other way round the window would still find a member who
    // may write.
    api::VX_SetGroupMember(hikers, me(), &banned);
    Q::Message* const ban =
        receive(contact(5), hikers, std::string(12, '\0'), 1000, 1, "quorvane/x-admin");
    const chat::ComposePanels& panels = viewOf(chat).panels;
    EXPECT_FALSE(panels.textFieldVisible);
    EXPECT_TRUE(panels.readOnlyLabelVisible);
    EXPECT_EQ(panels.readOnlyText, QStringLiteral("You may not currently talk in this group."));
    EXPECT_FALSE(panels.emoticonButtonVisible);
    api::VX_ReleaseMessage(ban);

    // A blocked contact.
    Q::Contact* const bob = contact(5);
    ChatWindowController& bobChat = openChat(bob, false);
    EXPECT_FALSE(bobChat.isReadOnly());
    VX_CONTACTDATA block{};
    // The flags name the fields of the record that the update carries, here the block state alone.
    block.uFlags = VX_CONTACTDATA::kBlockFlags;
    block.blockFlags = 1;
    api::VX_UpdateContact(bob, &block, false);
    // The event makes the open chat look at the contact again and show the reason in place of its
    // text field.
    api::VX_EmitEvent("contact.changed", bob);
    EXPECT_EQ(viewOf(bobChat).panels.readOnlyText,
              QStringLiteral("This contact is currently blocked."));
}

TEST_F(ChatWindowControllerTest, TheMediaButtonBelongsToChatsOnTheUsersOwnAccount) {
    ChatWindowController& own = openChat(contact(5), false);
    EXPECT_TRUE(viewOf(own).panels.mediaButtonVisible);

    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "other";
    ServiceHandle* const other = api::VX_CreateService(&account);
    // Made by hand on the second account, so the test owns the reference and has to give it back
    // itself.
    auto* const stranger = new Q::Contact();
    stranger->id = 900;
    stranger->setService(other);
    ChatWindowController& foreign = openChat(stranger, false);
    EXPECT_FALSE(viewOf(foreign).panels.mediaButtonVisible);
    // The account decides about the media button alone; writing and emoticons stay available.
    EXPECT_TRUE(viewOf(foreign).panels.textFieldVisible);
    EXPECT_TRUE(viewOf(foreign).panels.emoticonButtonVisible);
    // The order matters: the chat is taken away, the pump releases its controller, and after that
    // the contact and the service it refers to are given up.
    ChatWindows::Instance()->RemoveChat(stranger);
    main_.pump();
    stranger->release();
    api::VX_ReleaseService(other);
}

TEST_F(ChatWindowControllerTest, ComposePanelsAndTrayModes) {
    using chat::ComposePanels;
    // The tray is asked for with mode 2, but being read-only outweighs the mode, so the last
    // field, the tray, is false.
    const ComposePanels readOnly = chat::composePanelsFor(true, QStringLiteral("why"), true, 2);
    EXPECT_EQ(readOnly, (ComposePanels{true, QStringLiteral("why"), false, false, false, false,
                                       true, false}));
    const ComposePanels writable = chat::composePanelsFor(false, QString(), true, 0);
    EXPECT_EQ(writable, (ComposePanels{false, QString(), true, true, true, true, true, false}));
    // The third argument governs the media button and not the tray: with it false, mode 2 still
    // brings the tray in.
    EXPECT_TRUE(chat::composePanelsFor(false, QString(), false, 2).mediaTrayIn);
    EXPECT_FALSE(chat::composePanelsFor(false, QString(), false, 2).mediaButtonVisible);

    ChatWindowController& chat = openChat(contact(5), false);
    // Mode 2 is the emoticons, 1 the message packs and 0 no tray. Asking for the other panel
    // switches to it and asking for the same one again closes the tray, so the three calls give 2,
    // 1 and 0.
    chat.toggleEmoticons();
    EXPECT_EQ(chat.mode(), 2);
    EXPECT_TRUE(viewOf(chat).panels.mediaTrayIn);
    chat.toggleMessagePacks();
    EXPECT_EQ(chat.mode(), 1);
    chat.toggleMessagePacks();
    EXPECT_EQ(chat.mode(), 0);
    EXPECT_FALSE(viewOf(chat).panels.mediaTrayIn);

    EXPECT_EQ(chat::toolbarDefaultItemIdentifiers(true),
              (std::vector<std::string>{"ToolbarAvatar", "", "ToolbarVoice", "ToolbarCamera",
                                        "ToolbarPhotos", "ToolbarLocation", "", "ToolbarSidebar"}));
    // Without a member list to show, the last place is taken by a "-" and not by the sidebar
    // control.
    EXPECT_EQ(chat::toolbarDefaultItemIdentifiers(false).back(), "-");
}

TEST_F(ChatWindowControllerTest, TheMemberDrawerShowsTheGroupsMemberListMadeOnce) {
    // A contact chat ignores the sidebar control: no list, no drawer, no picture change.
    ChatWindowController& contactChat = openChat(contact(5), false);
    EXPECT_FALSE(contactChat.toggleContactList());
    EXPECT_EQ(contactChat.contactListController(), nullptr);
    EXPECT_FALSE(viewOf(contactChat).drawerOpen);
    EXPECT_EQ(viewOf(contactChat).drawerContents, 0);
    EXPECT_TRUE(viewOf(contactChat).sidebarImage.isEmpty());

    Q::Group* const hikers = group(77);
    for (const std::int64_t id : {5, 6}) {
        std::uint32_t capability = 0;
        api::VX_SetGroupMember(hikers, contact(id), &capability);
    }
    ChatWindowController& chat = openChat(hikers, true);
    FakeChatWindowView& view = viewOf(chat);
    EXPECT_EQ(chat.contactListController(), nullptr);

    // The result tells whether the drawer is open afterwards: true here, false on the next call,
    // and false for the contact chat, which has no drawer to open.
    EXPECT_TRUE(chat.toggleContactList());
    lists::ContactListController* const list = chat.contactListController();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(view.memberList, list);
    EXPECT_EQ(list->hGroup(), hikers);
    EXPECT_TRUE(list->hideGroupItem());
    EXPECT_TRUE(view.memberListView.navigationBarHidden);
    // The first and last widths, 80 and 240, are also the drawer's minimum and wanted width in the
    // geometry test further down.
    EXPECT_EQ(view.drawerSizes, (std::vector<QSize>{{80, 320}, {320, 320}, {240, 320}}));
    EXPECT_TRUE(view.drawerOpen);
    EXPECT_EQ(view.sidebarImage, QStringLiteral("mac_users_on"));
    // The group's members, without the group's own row.
    ASSERT_NE(list->dataSource(), nullptr);
    lists::ContactListSource& source = *list->dataSource();
    EXPECT_EQ(source.groupId(), 77);
    // Online and offline members are added up, so the count of two, contacts 5 and 6, does not
    // hang on their presence.
    const int listed = lists::ContactListSource::numberOfChildren(source.onlineContacts()) +
                       lists::ContactListSource::numberOfChildren(source.offlineContacts());
    EXPECT_EQ(listed, 2);
    EXPECT_NE(source.sectionTypeFromSectionIndex(0), lists::ContactListSectionType::Group);

    // Closing and opening again keeps the one list.
    EXPECT_FALSE(chat.toggleContactList());
    EXPECT_FALSE(view.drawerOpen);
    EXPECT_EQ(view.sidebarImage, QStringLiteral("mac_users"));
    EXPECT_TRUE(chat.toggleContactList());
    EXPECT_EQ(view.sidebarImage, QStringLiteral("mac_users_on"));
    // The same pointer as before, and the drawer was filled once: reopening shows the list again
    // without building it anew.
    EXPECT_EQ(chat.contactListController(), list);
    EXPECT_EQ(view.drawerContents, 1);
}

TEST_F(ChatWindowControllerTest, ReturnSendsOneTextMessageOfTheTextsBytes) {
    Q::Contact* const bob = contact(5);
    ChatWindowController& chat = openChat(bob, false);
    FakeChatWindowView& view = viewOf(chat);
    Outgoing outgoing;

    // Nothing, or blanks alone (spaces, tabs, line breaks, no-break spaces): nothing is sent
    // and the field keeps what it holds.
    for (const QString& blank : {QString(), QStringLiteral(" "), QStringLiteral(" \t\n \u00a0")}) {
        view.text = blank;
        chat.expandingTextViewOnEnterKey();
        EXPECT_EQ(outgoing.count(), 0U);
        // The refused text stays in the field; clearing it would throw away blanks the user may
        // still be typing after.
        EXPECT_EQ(view.text, blank);
    }
    EXPECT_TRUE(view.log.payloads().empty());

    view.text = QStringLiteral("h\u00e9");
    chat.expandingTextViewOnEnterKey();
    ASSERT_EQ(outgoing.count(), 1U);
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(outgoing.last(), &record);
    EXPECT_STREQ(record.szType, "text/plain");
    EXPECT_EQ(record.cbData, 3U);
    EXPECT_EQ(std::string(record.pData, record.cbData), "h\xc3\xa9");
    EXPECT_EQ(record.hTarget, bob);
    EXPECT_FALSE(record.targetIsGroup);
    EXPECT_TRUE(record.isComplete);
    // What the user sends names no source; the target alone ties it to its conversation.
    EXPECT_EQ(record.hSource, nullptr);
    EXPECT_TRUE(view.text.isEmpty());
    // The log shows the sent message at once, without waiting for an answer from the server.
    EXPECT_EQ(view.log.payloads(), std::vector<std::string>{"h\xc3\xa9"});

    // A group chat binds its messages to the group.
    Q::Group* const hikers = group(77);
    std::uint32_t member = 0;
    api::VX_SetGroupMember(hikers, me(), &member);
    ChatWindowController& groupChat = openChat(hikers, true);
    viewOf(groupChat).text = QStringLiteral("all");
    groupChat.expandingTextViewOnEnterKey();
    api::VX_GetMessageInfo(outgoing.last(), &record);
    EXPECT_EQ(record.hTarget, hikers);
    EXPECT_TRUE(record.targetIsGroup);
}

TEST_F(ChatWindowControllerTest, EmoticonsAndTheComposersGeometry) {
    struct Case {
        const char* text;
        const char* result;
    };
    // A space goes before the emoticon where the text does not end in one, so "hi" and "hi " give
    // the same result, and an empty text gets none. One space follows it in each case, ready for
    // the next word.
    for (const Case c : {Case{"", ":) "}, Case{"hi ", "hi :) "}, Case{"hi", "hi :) "}}) {
        EXPECT_EQ(chat::textWithEmoticon(QString::fromUtf8(c.text), QStringLiteral(":)")),
                  QString::fromUtf8(c.result));
    }
    ChatWindowController& chat = openChat(contact(5), false);
    const int focus = viewOf(chat).focusRequests;
    viewOf(chat).text = QStringLiteral("hi");
    chat.emoticonSelected(QStringLiteral(";)"));
    EXPECT_EQ(viewOf(chat).text, QStringLiteral("hi ;) "));
    // The click on an emoticon takes the focus from the text field, so it is asked for again and
    // the user can type on.
    EXPECT_EQ(viewOf(chat).focusRequests, focus + 1);

    // One line of a 15-point line and 7-point x-height: the 28-point floor; five lines cap.
    EXPECT_EQ(chat::expandingTextHeight(15.0, 15.0, 7.0), 28.0);
    // The height is that of the text plus the x-height: 45 + 7 = 52. One line would give 15 + 7 =
    // 22 and is raised to the floor.
    EXPECT_EQ(chat::expandingTextHeight(45.0, 15.0, 7.0), 52.0);
    // Text of any greater height is held at five lines plus the x-height, 5 * 15 + 7 = 82.
    EXPECT_EQ(chat::expandingTextHeight(500.0, 15.0, 7.0), 82.0);

    // With the emoticon panel open the log ends 8 points above the text field, which stands
    // on the tray.
    const chat::ChatWindowFrames frames = chat::chatWindowFrames(QRect(0, 0, 400, 600), 30, 7, 150);
    // The frames are stacked from the bottom: the tray takes 150 of 600 and starts at 450. The
    // composer bar above it is 30 for the text, 7 below it and the 8 of the log gap, 45 in all,
    // and so starts at 405.
    EXPECT_EQ(frames.mediaTray, QRect(0, 450, 400, 150));
    EXPECT_EQ(frames.composerBar, QRect(0, 405, 400, 45));
    const int textFieldTop = frames.composerBar.y() + chat::kLogGap;
    // The text field begins one gap below the top of the bar, so the log ends where the bar
    // begins, at 405. That leaves 600 - 405 = 195 below it, which the next check adds up from its
    // parts.
    EXPECT_EQ(frames.log, QRect(0, 0, 400, textFieldTop - chat::kLogGap));
    EXPECT_EQ(600 - (frames.log.y() + frames.log.height()), 30 + 7 + 8 + 150);
}

TEST(ChatWindowGeometryTest, TheMemberDrawerWidensTheWindowAsFarAsTheScreenAllows) {
    struct Case {
        const char* what;
        QRect frame;
        QRect available;
        QRect expectedFrame;
        int expectedDrawer;
    };
    const QRect screen(0, 0, 1280, 800);
    // Worked widths: 420 + 240 = 660 fits from x = 100, while from x = 1000 it would end at 1660,
    // so the window moves to 1280 - 660 = 620. On a screen 500 wide the drawer gets 500 - 300 =
    // 200, and on one 420 wide 420 - 300 = 120. With 320 only 20 would be left, so the minimum of
    // 80 wins and the chat column falls below its 300. The shifted screen ends at 2080, which
    // gives 2080 - 660 = 1420.
    const Case cases[] = {
        {"room on the right: the window grows by the drawer", QRect(100, 50, 420, 560), screen,
         QRect(100, 50, 660, 560), 240},
        {"at the screen's right edge: the window moves left", QRect(1000, 50, 420, 560), screen,
         QRect(620, 50, 660, 560), 240},
        {"a screen only a little wider: the drawer takes what the chat column spares",
         QRect(0, 0, 420, 560), QRect(0, 0, 500, 800), QRect(0, 0, 500, 560), 200},
        {"no room at all: the chat column keeps 300", QRect(0, 0, 420, 560), QRect(0, 0, 420, 800),
         QRect(0, 0, 420, 560), 120},
        {"a narrow column and no room: the drawer keeps its minimum", QRect(0, 0, 320, 560),
         QRect(0, 0, 320, 800), QRect(0, 0, 320, 560), 80},
        {"a screen that starts further right", QRect(1500, 0, 420, 560), QRect(1280, 0, 800, 600),
         QRect(1420, 0, 660, 560), 240},
        {"no screen known: the window grows", QRect(10, 10, 420, 560), QRect(),
         QRect(10, 10, 660, 560), 240},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The drawer wants 240 and takes no less than 80, while the chat column should keep 300.
        // Where these cannot all be met, the drawer's minimum comes before the column's.
        const chat::DrawerOpening opening =
            chat::frameWithDrawerOpen(row.frame, 240, 80, 300, row.available);
        EXPECT_EQ(opening.frame, row.expectedFrame);
        EXPECT_EQ(opening.drawerWidth, row.expectedDrawer);
    }
}

TEST_F(ChatWindowControllerTest, DroppedPicturesAndWhatIsRefused) {
    ChatWindowController& chat = openChat(contact(5), false);
    Outgoing outgoing;

    QMimeData nothing;
    nothing.setText(QStringLiteral("just text"));
    EXPECT_FALSE(chat.draggingEntered(nothing));
    // The drop returns true even when nothing in it can be used; the refusal reaches the user as
    // an alert and not through the result.
    EXPECT_TRUE(chat.performDragOperation(nothing));
    ASSERT_EQ(desktop_.alerts_.alerts().size(), 1U);
    EXPECT_EQ(desktop_.alerts_.alerts()[0].message, QStringLiteral("Error"));
    EXPECT_EQ(desktop_.alerts_.alerts()[0].informativeText,
              QStringLiteral("Could not drop file onto chat window"));

    qvtest::TempFolder folder("qv-chat-drop");
    const QString junk = QString::fromStdString(folder.path() + "/junk.png");
    {
        // The block ends the file object, which flushes and closes the file before the chat reads
        // it.
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    QMimeData junkDrop;
    junkDrop.setUrls({QUrl::fromLocalFile(junk)});
    // Entering does not look into the file, so one that merely has a picture's name is let in and
    // turned down on the drop, when it is read.
    EXPECT_TRUE(chat.draggingEntered(junkDrop));
    chat.performDragOperation(junkDrop);
    EXPECT_EQ(desktop_.alerts_.alerts().back().informativeText,
              QStringLiteral("This image format is invalid."));
    // Only web addresses are fetched.
    QMimeData ftp;
    ftp.setUrls({QUrl(QStringLiteral("ftp://example.com/a.png"))});
    chat.performDragOperation(ftp);
    // The third alert, after the plain text and the junk file, and no load was started for the ftp
    // address.
    EXPECT_EQ(desktop_.alerts_.alerts().size(), 3U);
    EXPECT_TRUE(desktop_.loads.empty());
    EXPECT_EQ(outgoing.count(), 0U);

    const QString picture = QString::fromStdString(folder.path() + "/red.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(picture)});
    chat.performDragOperation(drop);
    ASSERT_EQ(outgoing.count(), 1U);
    EXPECT_EQ(outgoing.last()->type, "image/jpeg");
    // The bytes ff d8 open a JPEG stream: the PNG file was encoded again and not sent as it was.
    EXPECT_EQ(outgoing.last()->payload.substr(0, 2), "\xff\xd8");

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/b.png"))});
    chat.performDragOperation(web);
    ASSERT_EQ(desktop_.loads.size(), 1U);
    // The test answers the load with a picture of its own, so no network is used; the message goes
    // out when the picture arrives.
    desktop_.pendingLoad(red);
    EXPECT_EQ(outgoing.count(), 2U);
    // The history button and the two pictures sent; none of the refused drops left a row.
    EXPECT_EQ(viewOf(chat).log.rows.size(), 3U);
}

TEST_F(ChatWindowControllerTest, PictureSheetsComeFromTheDesktopOnceAndSendIntoTheirChat) {
    Q::Contact* const bob = contact(5);
    ChatWindowController& chat = openChat(bob, false);
    Outgoing outgoing;
    EXPECT_TRUE(desktop_.photoPickers.empty());
    qvtest::TempFolder folder("qv-chat-picker");
    const QString path = QString::fromStdString(folder.path() + "/red.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));

    chat.showPhotoPicker();
    ASSERT_EQ(desktop_.photoPickers.size(), 1U);
    FakeMediaPicker& photos = *desktop_.photoPickers[0];
    // The cast picks the delegate part of the controller, whose address can differ from the
    // controller's own, as the class also serves as the delegate of the location sheet.
    EXPECT_EQ(photos.controller().delegate(), static_cast<media::ComposeMediaDelegate*>(&chat));
    EXPECT_EQ(photos.view.state.sheetWindow, chat.view().windowHandle());
    ASSERT_TRUE(photos.view.panelDone);
    // Choosing a file puts the picture into the sheet; the message is sent by the button that
    // follows.
    photos.view.panelDone(1, QUrl::fromLocalFile(path));
    photos.controller().sendButtonClicked();
    ASSERT_EQ(outgoing.count(), 1U);
    VX_MESSAGEDATA sent{};
    api::VX_GetMessageInfo(outgoing.last(), &sent);
    EXPECT_EQ(sent.hTarget, static_cast<Q::Contactable*>(bob));
    EXPECT_STREQ(sent.szType, "image/jpeg");
    EXPECT_EQ(viewOf(chat).log.kinds(), "BM");
    // Sending hides the sheet without destroying it, which is what lets the next request show the
    // same one again.
    EXPECT_FALSE(photos.view.state.sheetShown);

    // The same sheet comes back; the camera has its own.
    chat.showPhotoPicker();
    EXPECT_EQ(desktop_.photoPickers.size(), 1U);
    EXPECT_TRUE(photos.view.state.sheetShown);
    chat.showCameraPicker();
    ASSERT_EQ(desktop_.cameras.size(), 1U);
    FakeMediaPicker& camera = *desktop_.cameras[0];
    // The camera sheet is a separate object but hangs on the same chat window as the photo sheet.
    EXPECT_EQ(camera.view.state.sheetWindow, chat.view().windowHandle());
    camera.view.setImage(red);
    camera.controller().sendButtonClicked();
    EXPECT_EQ(outgoing.count(), 2U);

    // The sheets go with their window.
    bool photosGone = false;
    bool cameraGone = false;
    // The sheets are gone after the pump and the references to them dangle, so each reports its
    // end through a flag that belongs to the test.
    photos.destroyed = &photosGone;
    camera.destroyed = &cameraGone;
    chat.view().performClose();
    main_.pump();
    EXPECT_TRUE(photosGone);
    EXPECT_TRUE(cameraGone);
}

TEST_F(ChatWindowControllerTest, TheLocationSheetComesOnceAndSendsALocationIntoItsChat) {
    platform::location::FakePositionSources device;
    // Bound before the sheet opens, so that the sheet takes its positions from the test and not
    // from the machine.
    platform::location::bindPositionSources(&device);
    Q::Contact* const bob = contact(5);
    ChatWindowController& chat = openChat(bob, false);
    Outgoing outgoing;

    chat.showLocationComposer();
    ASSERT_EQ(desktop_.locationSheets.size(), 1U);
    FakeLocationSharing& sheet = *desktop_.locationSheets[0];
    EXPECT_EQ(sheet.controller().delegate(), static_cast<media::LocationSharingDelegate*>(&chat));
    EXPECT_EQ(sheet.view.sheetWindow, chat.view().windowHandle());
    EXPECT_FALSE(sheet.view.sendEnabled);
    ASSERT_NE(device.last(), nullptr);
    // The sheet opened without a position and had nothing to send; the first one pushed is what
    // enables the button.
    device.last()->push(51.5, -0.25, 10.0);
    ASSERT_TRUE(sheet.view.sendEnabled);
    sheet.controller().sendButtonClicked();

    ASSERT_EQ(outgoing.count(), 1U);
    VX_MESSAGEDATA sent{};
    api::VX_GetMessageInfo(outgoing.last(), &sent);
    // The location goes to the conversation whose window asked for it, as with the pictures above.
    EXPECT_EQ(sent.hTarget, static_cast<Q::Contactable*>(bob));
    EXPECT_FALSE(sent.targetIsGroup);
    EXPECT_STREQ(sent.szType, "text/loc_link");
    EXPECT_EQ(viewOf(chat).log.kinds(), "BM");
    EXPECT_FALSE(sheet.view.sheetShown);

    // The same sheet comes back, and goes with its window.
    chat.showLocationComposer();
    EXPECT_EQ(desktop_.locationSheets.size(), 1U);
    EXPECT_TRUE(sheet.view.sheetShown);
    chat.view().performClose();
    main_.pump();
    EXPECT_TRUE(device.live().empty()) << "the sheet's position source went with it";
    // The binding holds the address of a local object, so it is taken back before that object goes
    // out of scope.
    platform::location::bindPositionSources(nullptr);
}

TEST_F(ChatWindowControllerTest, TheTraySlidesOutWhileTheChatIsReadOnlyAndBackInItsMode) {
    Q::Contact* const bob = contact(5);
    ChatWindowController& chat = openChat(bob, false);
    FakeMediaTray& tray = viewOf(chat).tray;
    // Changes the block state and then announces it; the open chat reacts to the event by working
    // out its panels again.
    const auto setBlocked = [bob](bool blocked) {
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kBlockFlags;
        record.blockFlags = blocked ? 1 : 0;
        api::VX_UpdateContact(bob, &record, false);
        api::VX_EmitEvent("contact.changed", bob);
    };
    // With the tray in, the gutter is the bar and the tray together; with it out, the bar alone.
    constexpr int kOpenGutter = FakeMediaTray::kBarHeight + FakeMediaTray::kTrayHeight;

    chat.toggleEmoticons();
    EXPECT_EQ(tray.trayTop, FakeMediaTray::kTrayHeight);
    EXPECT_EQ(tray.gutter, kOpenGutter);
    EXPECT_FALSE(tray.emoticonsHidden);

    setBlocked(true);
    EXPECT_EQ(tray.trayTop, 0);
    EXPECT_EQ(tray.gutter, FakeMediaTray::kBarHeight);
    // Blocking slides the tray out but leaves the mode at 2. Were the mode reset, unblocking could
    // not bring the emoticons back.
    EXPECT_EQ(chat.mode(), 2);
    EXPECT_FALSE(viewOf(chat).panels.mediaTrayIn);
    setBlocked(false);
    EXPECT_EQ(tray.trayTop, FakeMediaTray::kTrayHeight);
    EXPECT_EQ(tray.gutter, kOpenGutter);
    EXPECT_TRUE(viewOf(chat).panels.mediaTrayIn);

    // From the emoticons to the packs the tray stays in; the pack list is asked for once.
    const int slides = tray.slides;
    chat.toggleMessagePacks();
    // An unchanged count shows that switching panels leaves the tray in place; its position alone
    // could not tell that from sliding out and in again.
    EXPECT_EQ(tray.slides, slides);
    EXPECT_EQ(chat.mode(), 1);
    chat.toggleMessagePacks();
    chat.toggleMessagePacks();
    // The calls give the modes 1, 0 and 1, so the packs were opened twice and their list asked for
    // once.
    EXPECT_EQ(tray.packListRequests, 1);
    chat.toggleMessagePacks();
    EXPECT_EQ(chat.mode(), 0);
    EXPECT_EQ(tray.trayTop, 0);
}

TEST_F(ChatWindowControllerTest, TheTitleIconsAvatarIsDecodedOnceAwayFromTheMainThread) {
    qvtest::CountingAvatarPictures pictures;
    desktop_.pictures = &pictures.cache();
    ASSERT_FALSE(qvtest::CountingAvatarPictures::writeAvatarFile(
                     myHash(), "5", qvtest::CountingAvatarPictures::png(300, 300, Qt::red))
                     .isEmpty());
    Q::Contact* const bob = contact(5);
    const auto setStatus = [bob](int status) {
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kOnlineStatus;
        record.nOnlineStatus = status;
        api::VX_UpdateContact(bob, &record, false);
        api::VX_EmitEvent("contact.changed", bob);
    };
    // The contact is online before the chat opens, so the first icon is already composed with a
    // presence.
    setStatus(1);
    ChatWindowController& chat = openChat(bob, false);
    FakeChatWindowView& view = viewOf(chat);
    // Until the picture is decoded: the picture of a contact without avatar.
    ASSERT_TRUE(view.hasImage);
    // This pixel lies within the avatar and tells the two pictures apart: red once the avatar is
    // in, another colour until then.
    EXPECT_NE(view.image.pixelColor(26, 26), QColor(Qt::red));

    // Two steps are needed: the decoding ends on another thread, and its result reaches the window
    // when the main queue is pumped.
    pictures.waitForDecodes();
    main_.pump();
    EXPECT_EQ(view.image.pixelColor(26, 26), QColor(Qt::red));
    EXPECT_EQ(pictures.decodes(), 1);

    // Presence and status changes compose the icon again from the decoded picture.
    for (const int status : {2, 1, 5, 1, 0, 1}) {
        setStatus(status);
    }
    pictures.waitForDecodes();
    main_.pump();
    EXPECT_EQ(view.image.pixelColor(26, 26), QColor(Qt::red));
    // Still one decode after six status changes: the icon is composed from the decoded picture
    // that was kept, not from the file.
    EXPECT_EQ(pictures.decodes(), 1);
    // A large avatar decoded on the main thread would hold up the window while it opens.
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
}

TEST(QtChatWindowDesktopTest, TheProgramsMediaPartsAreUsedAndDefaultsFillTheGaps) {
    // The least a voice player has to implement; its type is what the cast further down looks for,
    // to show that the program's own player came through.
    struct Player final : chatlog::VoiceRx {
        void setSpeexData(const QByteArray& /*payload*/) override {}
        void setDelegate(chatlog::VoiceRxDelegate* /*delegate*/) override {}
        void start() override {}
    };
    // The picture message below is a domain object: it needs the data store.
    const vexilon::DataStoreObjects store;
    ui::RecordingAlertPresenter alerts;
    chat::PushToTalkHost* host = nullptr;
    int recorders = 0;
    int queuePlays = 0;
    bool playerMade = false;
    chat::ChatWindowMediaParts parts;
    parts.makePushToTalk = [&host](chat::PushToTalkHost& given) {
        host = &given;
        return std::make_unique<chat::PushToTalkController>(given);
    };
    parts.makeVoiceRecorder = [&recorders] {
        ++recorders;
        return std::make_unique<FakeVoiceRecorder>();
    };
    parts.playQueuedVoiceMessages = [&queuePlays] { ++queuePlays; };
    // Makes a player on the first call and gives null afterwards, so the test can also see that a
    // null from the program's part is passed on as it is.
    parts.makeVoicePlayer = [&playerMade]() -> std::unique_ptr<chatlog::VoiceRx> {
        if (playerMade) {
            // A player that cannot be made.
            return nullptr;
        }
        playerMade = true;
        return std::make_unique<Player>();
    };
    QStringList joinWindows;
    parts.openJoinGroupWindow = [&joinWindows](const QString& name) { joinWindows << name; };
    chat::QtChatWindowDesktop given(alerts, parts);
    // One desktop gets the program's parts and the other none; the checks run first on the one
    // with parts and then on the bare one.
    chat::QtChatWindowDesktop bare(alerts);

    struct Host final : chat::PushToTalkHost {
        void sendMessage(Q::Message* /*message*/) override {}
        void presentAlert(const ui::Alert& /*alert*/) override {}
        std::unique_ptr<chat::VoiceTx> makeVoiceRecorder() override { return nullptr; }
        void playQueuedVoiceMessages() override {}
    } window;
    EXPECT_NE(given.makePushToTalk(window), nullptr);
    // The part has to be given the very host passed in, since push-to-talk sends its messages and
    // alerts through it.
    EXPECT_EQ(host, &window);
    EXPECT_NE(dynamic_cast<FakeVoiceRecorder*>(given.makeVoiceRecorder().get()), nullptr);
    EXPECT_EQ(recorders, 1);
    given.playQueuedVoiceMessages();
    EXPECT_EQ(queuePlays, 1);
    EXPECT_NE(dynamic_cast<Player*>(given.logEnvironment().makeVoicePlayer().get()), nullptr);
    EXPECT_EQ(given.logEnvironment().makeVoicePlayer(), nullptr);
    given.logEnvironment().openJoinGroupWindow(QStringLiteral("hikers"));
    EXPECT_EQ(joinWindows, QStringList{QStringLiteral("hikers")});

    EXPECT_NE(dynamic_cast<chat::PushToTalkController*>(bare.makePushToTalk(window).get()),
              nullptr);
    // No recorder given: none, as without a microphone.
    EXPECT_EQ(bare.makeVoiceRecorder(), nullptr);
    // A part left out must still be callable without effect. The call simply has to return, and
    // the list of join windows below stays at the one name from before.
    bare.playQueuedVoiceMessages();
    EXPECT_EQ(bare.logEnvironment().makeVoicePlayer(), nullptr);
    bare.logEnvironment().openJoinGroupWindow(QStringLiteral("hikers"));
    EXPECT_EQ(joinWindows.size(), 1);

    // Pictures are brought down to the sent size: at most 1024 on the longest side.
    EXPECT_EQ(bare.prepareImageMessage(QImage()), nullptr);
    QImage large(2000, 1500, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    Q::Message* const message = bare.prepareImageMessage(large);
    ASSERT_NE(message, nullptr);
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    EXPECT_STREQ(record.szType, "image/jpeg");
    const QImage sent = QImage::fromData(
        QByteArray(static_cast<const char*>(record.pData), static_cast<qsizetype>(record.cbData)));
    // The longest side goes from 2000 to 1024, a factor of 0.512, and 1500 * 0.512 = 768 keeps the
    // proportions.
    EXPECT_EQ(sent.size(), QSize(1024, 768));
    api::VX_ReleaseMessage(message);
}

class PushToTalkTest : public ChatWindowFixture {
protected:
    void SetUp() override { chat_ = &openChat(contact(5), false); }
    // The recorder made last. It needs a press that was given one, as the list is empty before
    // that.
    FakeVoiceRecorder& recorder() { return *desktop_.recorders.back(); }

    ChatWindowController* chat_ = nullptr;
    // Made with the fixture and so before the chat opens in SetUp; the counts cover the whole
    // test.
    Outgoing outgoing_;
};

TEST_F(PushToTalkTest, HeldForThreeFramesSendsOneGrowingMessage) {
    chat_->audioButtonDown();
    ASSERT_EQ(desktop_.recorders.size(), 1U);
    EXPECT_TRUE(recorder().recording);
    // The recording holds the audio, and a second request for it is refused while it lasts.
    EXPECT_FALSE(api::VX_AcquireAudio());
    recorder().frame("one");
    // The first frame creates the message, not the press, so a press without sound leaves nothing
    // behind in the chat.
    ASSERT_EQ(outgoing_.count(), 1U);
    Q::Message* const message = outgoing_.last();
    EXPECT_EQ(message->type, "audio/x-speex");
    // Sent incomplete, the message grows with each frame, and the same object is checked again at
    // the end.
    EXPECT_FALSE(message->isComplete);
    recorder().frame("two");
    // Released while the third frame is being encoded: it still goes in.
    chat_->audioButtonUp();
    // The release asks for the end but does not cut the recording off; it goes on until the frame
    // in progress has been delivered.
    EXPECT_TRUE(chat_->pushToTalk().isRecording());
    recorder().frame("three");
    EXPECT_EQ(message->payload, "onetwothree");
    EXPECT_TRUE(message->isComplete);
    EXPECT_FALSE(chat_->pushToTalk().isRecording());
    EXPECT_EQ(outgoing_.count(), 1U);
    // Voice messages that waited for the audio are played once the recording is over.
    EXPECT_EQ(desktop_.playQueueCalls, 1);
    EXPECT_TRUE(desktop_.alerts_.alerts().empty());
    // Proves that the recording gave the audio back. The test returns it at once, or it would stay
    // taken.
    EXPECT_TRUE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();
}

TEST_F(PushToTalkTest, AClickOnlyShowsTheHintAndBusyAudioRecordsNothing) {
    chat_->audioButtonDown();
    // Released before any frame came, so there is no message to complete and the hint takes its
    // place.
    chat_->audioButtonUp();
    ASSERT_EQ(desktop_.alerts_.alerts().size(), 1U);
    EXPECT_EQ(desktop_.alerts_.alerts()[0].message, QStringLiteral("Push to Talk"));
    EXPECT_EQ(outgoing_.count(), 0U);

    // The test takes the audio itself, so the next press finds it in use.
    ASSERT_TRUE(api::VX_AcquireAudio());
    chat_->audioButtonDown();
    EXPECT_EQ(desktop_.alerts_.alerts().back().message, QStringLiteral("Audio in use"));
    // Still the recorder of the first click: the audio is asked for before a recorder is made.
    EXPECT_EQ(desktop_.recorders.size(), 1U);
    api::VX_ReleaseAudio();

    // Both were raised by this window's button: sheets on this window.
    for (const ui::Alert& alert : desktop_.alerts_.alerts()) {
        EXPECT_EQ(alert.sheetWindow, chat_->view().windowHandle()) << alert.message.toStdString();
    }
}

TEST_F(PushToTalkTest, WithoutAMicrophoneTheUserIsToldWhyAndTheAudioIsFree) {
    // The desktop now gives no recorder, so the press fails after it was let through and has to
    // undo what it took.
    desktop_.microphone = false;
    chat_->audioButtonDown();
    ASSERT_EQ(desktop_.alerts_.alerts().size(), 1U);
    EXPECT_EQ(desktop_.alerts_.alerts()[0].message, QStringLiteral("No Microphone"));
    ASSERT_NE(chat_->view().windowHandle(), nullptr);
    EXPECT_EQ(desktop_.alerts_.alerts()[0].sheetWindow, chat_->view().windowHandle());
    EXPECT_EQ(desktop_.alerts_.alerts()[0].informativeText,
              QStringLiteral("No microphone was found, so no voice message can be recorded. "
                             "Connect a microphone and try again."));
    EXPECT_FALSE(chat_->pushToTalk().isRecording());
    chat_->audioButtonUp();
    // No hint follows: the release of a press that recorded nothing says nothing more.
    EXPECT_EQ(desktop_.alerts_.alerts().size(), 1U);
    EXPECT_EQ(outgoing_.count(), 0U);
    // If the failed press had kept the audio, this would be refused and later recordings would
    // find it in use.
    EXPECT_TRUE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();
}

TEST_F(PushToTalkTest, ClosingWhileRecordingCompletesTheMessageAndFreesTheAudio) {
    chat_->audioButtonDown();
    recorder().frame("one");
    // The test keeps a reference of its own, as the message is read after the window that made it
    // has closed.
    Q::Message* const message = api::VX_RetainMessage(outgoing_.last());
    viewOf(*chat_).performClose();
    // Closing ends the recording with the frames there are. Left incomplete, the message would go
    // on waiting for more.
    EXPECT_TRUE(message->isComplete);
    EXPECT_EQ(message->payload, "one");
    EXPECT_TRUE(recorder().stopped);
    // The message has a frame, so closing counts neither as a mere click nor as a failure and
    // raises no hint.
    EXPECT_TRUE(desktop_.alerts_.alerts().empty());
    EXPECT_TRUE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();
    api::VX_ReleaseMessage(message);
    // Releases the closed controller before the fixture it refers to ends.
    main_.pump();
}

} // namespace
} // namespace chattest
