/*
 * Drives a chat log view against an in-memory page and checks the rows it produces. Messages go in
 * through the controller's stored list or the view's add calls, and each test then reads the
 * page's rows back, often beside the view's own item list, which is expected to match row for row.
 * Clicks are simulated through the bridge, and their effects are read from records kept by the
 * fixture, its controller and its environment. Row 0 is the history button once the page has
 * loaded, so the first message is at row 1. Tests of the loading order start the view and finish
 * the page themselves, while the others begin with an already loaded page.
 */
#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace qvtest {
namespace {

using chatlog::ChatLogItem_HistoryButton;
using chatlog::ChatLogItem_HistoryPlaceholder;

class ChatLogViewTest : public ChatLogFixture {};

// The pointer form of dynamic_cast yields null instead of throwing, so a null item or one of
// another kind gives false. A class derived from T also counts as a T.
template <class T>
bool isA(const chatlog::ChatLogItem* item) {
    return dynamic_cast<const T*>(item) != nullptr;
}

// Starting the view twice must load the page once, and messages that come before the page is ready
// must wait without making rows. When loading finishes they are merged with the stored ones.
TEST_F(ChatLogViewTest, LoadsOnceAndShowsEarlyLiveMessagesOnceAfterTheStoredOnes) {
    Q::Contact* ann = makeContact(7, "Ann");
    Q::Message* stored = makeMessage(ann, ann, "text/plain", "stored");
    Q::Message* live = makeMessage(ann, ann, "text/plain", "live");
    controller.stored = {stored};

    view->awakeFromNib();
    view->awakeFromNib();
    EXPECT_EQ(page.loadCount(), 1);
    // The live message arrives twice before the page is ready, and the window's store has it
    // as well.
    view->addMessage(live);
    view->addMessage(live);
    EXPECT_EQ(page.rowCount(), 0u);
    // The store gains the live message only now, before loading finishes, so three sightings of it
    // (two calls and the store) have to end as one row.
    controller.stored.push_back(live);
    page.finishLoading();
    // A repeated finish must not ask the controller for the stored messages again or add the rows
    // a second time.
    page.finishLoading();

    EXPECT_EQ(controller.loadedCalls, 1);
    // The three rows are the history button, "stored" and "live". ASSERT stops the test here if
    // the count is off, because the lines below index into the rows.
    ASSERT_EQ(page.rowCount(), 3u);
    EXPECT_TRUE(isA<ChatLogItem_HistoryButton>(view->items()[0].get()));
    EXPECT_EQ(rowOf(1).firstElementWithClass("messageText")->innerText(), "stored");
    EXPECT_EQ(rowOf(2).firstElementWithClass("messageText")->innerText(), "live");
}

TEST_F(ChatLogViewTest, EarlyLiveMessageNotInTheStoreIsAppendedOnce) {
    Q::Contact* ann = makeContact(7, "Ann");
    Q::Message* live = makeMessage(ann, ann, "text/plain", "live");
    view->awakeFromNib();
    view->addMessage(live);
    page.finishLoading();
    ASSERT_EQ(page.rowCount(), 2u);
    EXPECT_EQ(rowOf(1).firstElementWithClass("messageText")->innerText(), "live");
    // Rows carry their numbers; the view finds items by them.
    EXPECT_EQ(rowOf(1).attribute("ChatLogItem"), QString::number(page.rowId(1)));
    EXPECT_EQ(view->chatLogItemForId(page.rowId(1)), view->items()[1].get());
    // A number that belongs to no row gives null, so callers have to check the result.
    EXPECT_EQ(view->chatLogItemForId(999999), nullptr);
}

TEST_F(ChatLogViewTest, HistoryMessagesFillPlaceholdersFromTheBottomUp) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "text/plain", "newest"));
    for (int i = 0; i < 3; ++i) {
        view->addHistoryPlaceholder();
    }
    // The rows are now the button, three placeholders at 1 to 3, and "newest" at 4. Live messages
    // stay below the placeholders because these are inserted under the button.
    ASSERT_EQ(page.rowCount(), 5u);
    for (const char* text : {"third", "second", "first"}) {
        // History arrives newest first. "third" takes the lowest placeholder at row 3, "second"
        // row 2 and "first" row 1, so each message replaces a row and the total stays at five.
        view->addHistoryMessage(makeMessage(ann, ann, "text/plain", text, 3));
    }
    ASSERT_EQ(page.rowCount(), 5u);
    const char* expected[] = {"first", "second", "third", "newest"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rowOf(i + 1).firstElementWithClass("messageText")->innerText(), expected[i]);
        EXPECT_EQ(page.rowId(i + 1), view->items()[i + 1]->itemId());
    }
    // A history message of an event type is an ordinary text row.
    view->addHistoryPlaceholder();
    // The placeholder just added is at row 1, above the messages filled in earlier, so this
    // message lands there.
    view->addHistoryMessage(makeMessage(ann, ann, "quorvane/x-admin", "admin", 3));
    EXPECT_TRUE(isA<chatlog::ChatLogItem_TextMessage>(view->items()[1].get()));

    view->addHistoryPlaceholder();
    EXPECT_TRUE(isA<ChatLogItem_HistoryPlaceholder>(view->items()[1].get()));
    // Nothing came to fill this placeholder, so it is taken out and the message row beneath it
    // moves back up to row 1.
    view->popHistoryPlaceholder();
    EXPECT_FALSE(isA<ChatLogItem_HistoryPlaceholder>(view->items()[1].get()));
    view->removeHistoryButton();
    EXPECT_FALSE(isA<ChatLogItem_HistoryButton>(view->items()[0].get()));
    EXPECT_EQ(page.rowCount(), view->items().size());
    // With neither a placeholder nor a button left, the two take no message rows.
    const std::size_t rows = view->items().size();
    view->popHistoryPlaceholder();
    view->removeHistoryButton();
    EXPECT_EQ(view->items().size(), rows);
    EXPECT_EQ(page.rowCount(), rows);
}

// After the renderer ends, the rows must be rebuilt from the items the view already holds. The
// controller is not asked again, so its call count stays at 1, and a placeholder that is still
// waiting has to come back too.
TEST_F(ChatLogViewTest, PageLoadedAfreshGetsEveryRowBackInOrderAsItStandsNow) {
    Q::Contact* ann = makeContact(7, "Ann");
    controller.stored = {makeMessage(ann, ann, "text/plain", "stored")};
    loadPage();
    view->addHistoryPlaceholder();
    Q::Message* outgoing = makeMessage(nullptr, ann, "text/plain", "mine", 0);
    view->addMessage(outgoing);
    ASSERT_EQ(page.rowCount(), 4u);
    VX_MESSAGEDATA acked;
    // The message changes after its row was made, so the comparison below is with each item's
    // present element and not with the markup first added.
    acked.uFlags = VX_MESSAGEDATA::kAcked;
    acked.out_cbAcked = 1;
    api::VX_UpdateMessage(outgoing, &acked);

    page.reloadAfterRendererEnded();
    EXPECT_EQ(controller.loadedCalls, 1);
    ASSERT_EQ(page.rowCount(), view->items().size());
    for (std::size_t i = 0; i < page.rowCount(); ++i) {
        EXPECT_EQ(page.rowId(i), view->items()[i]->itemId()) << i;
        EXPECT_EQ(page.row(i).outerHTML(), view->items()[i]->DOMElement().outerHTML()) << i;
    }
    EXPECT_TRUE(isA<ChatLogItem_HistoryPlaceholder>(view->items()[1].get()));
    EXPECT_EQ(rowOf(3).firstElementWithClass("messageText")->innerText(), "mine");

    // A renderer that ends before the page first loaded leaves an ordinary first load.
    chatlog::MemoryChatLogPage freshPage;
    FakeChatLogController freshController;
    chatlog::ChatLogView fresh(freshPage, *environment);
    // The controller and the view each need a pointer to the other, and both links are in place
    // before the view is started.
    freshController.view = &fresh;
    fresh.setController(&freshController);
    fresh.awakeFromNib();
    freshPage.reloadAfterRendererEnded();
    EXPECT_EQ(freshController.loadedCalls, 1);
    // The store is empty here, so the only row is the history button.
    EXPECT_EQ(freshPage.rowCount(), 1u);
}

TEST_F(ChatLogViewTest, TimestampAfterRowSkipsUnsentMessagesAndEvents) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(nullptr, ann, "text/plain", "unsent", 0, 0));
    view->addMessage(makeMessage(ann, ann, "quorvane/x-group", "\x01", 1, 500));
    view->addMessage(makeMessage(nullptr, ann, "text/plain", "unsent too", 0, 0));
    // Starts at a value no count can have, so a call that failed to write it would show up.
    int skip = -1;
    // No sent message follows, so the time is the 2147483647 used for "none". The count of 2
    // covers the unsent messages at rows 1 and 3. The event between them neither adds to it nor
    // supplies its own time of 500.
    timeval time = view->timestampAfterRow(0, &skip);
    EXPECT_EQ(time.tv_sec, 2147483647);
    EXPECT_EQ(skip, 2);

    view->addMessage(makeMessage(ann, ann, "text/plain", "sent", 1, 1234));
    // The sent message at row 4 now ends the search and gives 1234. The count is still 2 from row
    // 1, which fits a search that includes the given row itself.
    time = view->timestampAfterRow(1, &skip);
    EXPECT_EQ(time.tv_sec, 1234);
    EXPECT_EQ(skip, 2);
    // A row past the end also gives the "none" time, and the count is reset to 0 instead of
    // keeping the previous 2.
    time = view->timestampAfterRow(99, &skip);
    EXPECT_EQ(time.tv_sec, 2147483647);
    EXPECT_EQ(skip, 0);
}

TEST_F(ChatLogViewTest, ScrollsOnlyWhileFollowingAndHistoryButtonStopsFollowing) {
    loadPage();
    // Loading may already have scrolled, so later counts are taken relative to this one.
    const int before = page.scrollCount();
    view->scrollToBottom();
    EXPECT_EQ(page.scrollCount(), before + 1);
    // Following depends on the page's text being exactly "true". Other spellings count as not
    // following.
    for (const char* text : {"false", "1", "TRUE"}) {
        page.scrolledToBottom = QString::fromLatin1(text);
        view->scrollToBottom();
        EXPECT_EQ(page.scrollCount(), before + 1) << text;
    }
    // Set back to "true" first, so that the "false" below can only come from the click.
    page.scrolledToBottom = QStringLiteral("true");
    bridge().historyButtonClicked();
    EXPECT_EQ(page.scrolledToBottom, QStringLiteral("false"));
    ASSERT_EQ(controller.downloads.size(), 1u);
    EXPECT_EQ(controller.downloads[0], std::make_pair(3, 0));
}

TEST_F(ChatLogViewTest, MessageTextWithMarkupStaysText) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann <b>");
    view->addMessage(makeMessage(ann, ann, "text/plain",
                                 "<img src=x onerror=alert(1)><script>alert(2)</script>"));
    const QString html = rowOf(1).outerHTML();
    EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<img src=x"))) << html.toStdString();
    // The text must still be there in escaped form, so dropping the markup altogether would not
    // pass. The nickname is held to the same rule.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(2)&lt;/script&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Ann &lt;b&gt;")));
}

TEST_F(ChatLogViewTest, BridgeCallsWithUnknownRowsOrWrongNodesDoNothing) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann");
    makeGroup(5, "Fans");
    view->addMessage(makeMessage(ann, ann, "text/plain", "join [Fans] or [Else]"));
    view->addMessage(makeMessage(ann, ann, "image/png", "not a picture"));
    const chatlog::ItemId text = page.rowId(1);
    const chatlog::ItemId image = page.rowId(2);

    // Forged numbers, wrong tags, wrong kinds of row, links the text did not make.
    bridge().joinGroup(text + 1000, 0);
    bridge().joinGroup(image, 0);
    // The text has two links, 0 for [Fans] and 1 for [Else], so 2 and -1 lie just outside the
    // range at either end.
    bridge().joinGroup(text, 2);
    bridge().joinGroup(text, -1);
    bridge().previewImage(text, "img");
    bridge().previewImage(image, "a");
    bridge().handleAdClick(image, "img");
    bridge().playVoiceMessage(text, "a");
    bridge().imageHasLoaded(text + 1000, "img");
    EXPECT_TRUE(openedGroups.empty());
    EXPECT_TRUE(environment->joinWindows.empty());
    EXPECT_TRUE(environment->opened.empty());
    EXPECT_TRUE(adverts.empty());

    // The text's own links: a known group opens its chat, another starts joining.
    bridge().joinGroup(text, 0);
    ASSERT_EQ(openedGroups.size(), 1u);
    EXPECT_EQ(openedGroups[0]->id, 5);
    // No group is called "Else", so its name goes to a join window instead of opening a chat.
    bridge().joinGroup(text, 1);
    EXPECT_EQ(environment->joinWindows, std::vector<QString>{QStringLiteral("Else")});
}

TEST_F(ChatLogViewTest, AdvertClicksReportAndOpenOnlyWebAddressesOrGroups) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann");
    makeGroup(9, "Club");
    // The advert fields are stored before the message is added, so the row is built as an advert.
    // Messages are appended, so the last row's number is the new one.
    const auto advert = [&](const char* url) {
        Q::Message* message = makeMessage(ann, ann, "image/png", QByteArray());
        VX_MESSAGEDATA record;
        record.uFlags = VX_MESSAGEDATA::kAdvertURL | VX_MESSAGEDATA::kAdvertUID;
        record.szAdvertURL = url;
        record.szAdvertUID = "imp-1";
        api::VX_UpdateMessage(message, &record);
        view->addMessage(message);
        return page.rowId(page.rowCount() - 1);
    };
    const chatlog::ItemId web = advert("https://shop.example/offer");
    const chatlog::ItemId file = advert("file:///etc/passwd");
    const chatlog::ItemId known = advert("[Club]");
    // Group names are matched by case: "[Club]" finds group 9, while "[club]" finds none and is
    // handed to the controller without its brackets.
    const chatlog::ItemId unknown = advert("[club]");
    EXPECT_TRUE(rowOf(1).className().endsWith(QStringLiteral(" no-avatar")));
    EXPECT_EQ(rowOf(1).firstElementWithClass("nickname")->innerText(), "Quorvane Advertisement");

    bridge().handleAdClick(web, "img");
    bridge().handleAdClick(file, "img");
    bridge().handleAdClick(known, "img");
    bridge().handleAdClick(unknown, "img");
    // Every click is reported, including the one on the file address, which is then not opened.
    EXPECT_EQ(adverts, (std::vector<std::string>{"imp-1", "imp-1", "imp-1", "imp-1"}));
    EXPECT_EQ(environment->opened, std::vector<QUrl>{QUrl("https://shop.example/offer")});
    ASSERT_EQ(openedGroups.size(), 1u);
    EXPECT_EQ(openedGroups[0]->id, 9);
    EXPECT_EQ(controller.helperJoins, std::vector<QString>{QStringLiteral("club")});
}

TEST_F(ChatLogViewTest, PreviewWritesOnlyPicturesUnderTheirRealExtension) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // The declared type says JPEG but the bytes are PNG. The extension has to follow the bytes.
    view->addMessage(makeMessage(ann, ann, "image/jpeg", png));
    view->addMessage(makeMessage(ann, ann, "image/jpeg", "#!/bin/sh\nrm -rf ~\n"));
    view->addMessage(makeMessage(ann, ann, "text/image_link", "file:///etc/passwd"));
    view->addMessage(makeMessage(ann, ann, "text/image_link", "http://pics.example/a.jpg"));
    // A vector picture decodes too, but may carry script for whatever the desktop opens it
    // with: it is never written out.
    view->addMessage(makeMessage(ann, ann, "image/jpeg",
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                                 "height=\"8\"><script>alert(1)</script>"
                                 "<rect width=\"8\" height=\"8\"/></svg>"));

    bridge().previewImage(page.rowId(1), "img");
    ASSERT_EQ(environment->opened.size(), 1u);
    const QFileInfo written(environment->opened[0].toLocalFile());
    EXPECT_EQ(written.suffix(), QStringLiteral("png"));
    // path() has no trailing slash while the preview folder's path ends in one, so it is added
    // before comparing.
    EXPECT_TRUE(written.path() + u'/' == environment->previewFolderPath);
    EXPECT_EQ(written.size(), png.size());

    bridge().previewImage(page.rowId(2), "img");
    bridge().previewImage(page.rowId(3), "img");
    bridge().previewImage(page.rowId(5), "img");
    EXPECT_EQ(environment->opened.size(), 1u);
    EXPECT_EQ(QDir(environment->previewFolderPath).entryList(QDir::Files).size(), 1);
    // A linked picture is opened at its own web address instead of as a local file.
    bridge().previewImage(page.rowId(4), "img");
    ASSERT_EQ(environment->opened.size(), 2u);
    EXPECT_EQ(environment->opened[1], QUrl("http://pics.example/a.jpg"));
}

} // namespace
} // namespace qvtest
