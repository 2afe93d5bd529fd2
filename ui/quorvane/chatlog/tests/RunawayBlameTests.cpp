#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "ui/common/tests/QStringPrinter.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/peercontent/SuspectTrial.h"
#include "ui/quorvane/peercontent/WithheldMessages.h"

namespace qvtest {
namespace {

QByteArray card(const char* html) {
    return QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9") + html;
}

// The log's page in memory, with the page's side of a renderer that ends: the client hears
// the end, then the page comes back and the client puts the rows in again.
class RunawayBlameTest : public ChatLogFixture {
protected:
    RunawayBlameTest() { loadPage(); }

    chatlog::ChatLogItem_RichMessage& rich(std::size_t row) {
        return dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().at(row));
    }
    // The text of a row's message area, or "<frame>" when the row shows a frame.
    QString shown(const chatlog::MemoryChatLogPage& on, std::size_t row) {
        if (on.row(row).firstElementWithTag(QStringLiteral("iframe")) != nullptr) {
            return QStringLiteral("<frame>");
        }
        const ui::DomNode* area = on.row(row).firstElementWithClass(QStringLiteral("messageText"));
        return area != nullptr ? area->innerText() : QString();
    }
    bool ended(const std::vector<chatlog::ItemId>& fresh) {
        const bool heldBack = bridge().rendererEnded(fresh, true);
        page.reloadAfterRendererEnded();
        return heldBack;
    }

    const QString sentence = QString::fromLatin1(peercontent::kWithheldSentence) + " Show";
};

// In a group, three members' cards run; the renderer runs away with no row fresh. Nobody is
// convicted by arrival: the cards are set aside (the loading picture) and come back one at a
// time; Bob's, on trial when it runs away again, is withheld, Ann's and Cy's are shown. The
// chat opened again shows the same: the mark names Bob's message, not its content, so Ann's
// copy of the same card is shown.
TEST_F(RunawayBlameTest, ARunawayWithNoRecentRowWithholdsOnlyTheCulpritAmongMembersCards) {
    Q::Group* room = makeGroup(3, "Room");
    Q::Contact* ann = makeContact(7, "Ann");
    Q::Contact* bob = makeContact(8, "Bob");
    Q::Contact* cy = makeContact(9, "Cy");
    const std::vector<std::pair<Q::Contact*, const char*>> cards{
        {ann, "<p>ann</p>"}, {bob, "<p>spins</p>"}, {cy, "<p>cy</p>"}, {ann, "<p>spins</p>"}};
    const auto addCards = [&](chatlog::ChatLogView& to) {
        long long time = 1000;
        for (const auto& [sender, html] : cards) {
            to.addMessage(makeMessage(sender, room, "image/jpeghtml", card(html), 1, ++time));
        }
    };
    addCards(*view);
    ASSERT_EQ(page.rowCount(), 5U);
    // Ann's second card, fresh, showed after the others had settled; they all ran before.
    EXPECT_TRUE(ended({}));
    for (std::size_t row = 1; row <= 4; ++row) {
        EXPECT_FALSE(rich(row).isWithheld()) << row;
        EXPECT_TRUE(rich(row).isSetAside()) << row;
        EXPECT_TRUE(shown(page, row).isEmpty()) << row;
    }
    // One at a time: Ann's first card stands its trial, then Bob's, which runs away.
    bridge().pageQuiet();
    EXPECT_EQ(shown(page, 1), QStringLiteral("<frame>"));
    EXPECT_TRUE(rich(2).isSetAside());
    bridge().pageQuiet();
    EXPECT_EQ(shown(page, 2), QStringLiteral("<frame>"));
    EXPECT_TRUE(ended({}));
    EXPECT_TRUE(rich(2).isWithheld());
    bridge().pageQuiet();
    bridge().pageQuiet();
    bridge().pageQuiet();
    EXPECT_EQ(shown(page, 1), QStringLiteral("<frame>"));
    EXPECT_EQ(shown(page, 2), sentence);
    EXPECT_EQ(shown(page, 3), QStringLiteral("<frame>"));
    EXPECT_EQ(shown(page, 4), QStringLiteral("<frame>"));

    // Opened again, by a program started again.
    FakeChatLogEnvironment restarted(folder.path());
    chatlog::MemoryChatLogPage otherPage;
    chatlog::ChatLogView otherView(otherPage, restarted);
    otherView.awakeFromNib();
    otherPage.finishLoading();
    addCards(otherView);
    ASSERT_EQ(otherPage.rowCount(), 4U);
    EXPECT_EQ(shown(otherPage, 0), QStringLiteral("<frame>"));
    EXPECT_EQ(shown(otherPage, 1), sentence);
    EXPECT_EQ(shown(otherPage, 2), QStringLiteral("<frame>"));
    EXPECT_EQ(shown(otherPage, 3), QStringLiteral("<frame>"));
}

// A withheld message's "Show" runs it once more in this log; caught again, it is withheld
// again, and a log opened afresh withholds it still.
TEST_F(RunawayBlameTest, ShowRunsAWithheldMessageOnceMore) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>card</p>"), 1, 50));
    ASSERT_EQ(page.rowCount(), 2U);
    const chatlog::ItemId id = rich(1).itemId();
    EXPECT_TRUE(ended({id}));
    ASSERT_EQ(shown(page, 1), sentence);
    const ui::DomNode* show = page.row(1).firstElementWithClass(QStringLiteral("showwithheld"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->attribute(QStringLiteral("data-action")),
              QStringLiteral("showWithheldMessage"));

    bridge().showWithheldMessage(id);
    EXPECT_FALSE(rich(1).isWithheld());
    EXPECT_EQ(shown(page, 1), QStringLiteral("<frame>"));
    // A number of no withheld message does nothing.
    bridge().showWithheldMessage(id + 100);
    // It runs away again: the row, sent again, is fresh.
    EXPECT_TRUE(ended({id}));
    EXPECT_EQ(shown(page, 1), sentence);

    FakeChatLogEnvironment restarted(folder.path());
    chatlog::MemoryChatLogPage otherPage;
    chatlog::ChatLogView otherView(otherPage, restarted);
    otherView.awakeFromNib();
    otherPage.finishLoading();
    otherView.addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>card</p>"), 1, 50));
    EXPECT_EQ(shown(otherPage, 0), sentence);
}

// A renderer that keeps running away with nothing to convict does not restart without end:
// after a few ends in a row the log comes back with every rich message as its text (no
// frame, nothing of it runs), plain rows as before, and new rich messages as text too.
TEST_F(RunawayBlameTest, AfterAFewEndsInARowRichMessagesComeBackAsText) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "text/plain", "plain"));
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>one <b>1</b></p>"), 1, 1));
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>two</p>"), 1, 2));
    for (int end = 0; end < peercontent::SuspectTrial::kMaxEndsInARow; ++end) {
        ended({});
        ASSERT_EQ(page.rowCount(), 4U);
        EXPECT_FALSE(view->richMessagesAsText());
    }
    EXPECT_TRUE(ended({}));
    EXPECT_TRUE(view->richMessagesAsText());
    ASSERT_EQ(page.rowCount(), 4U);
    EXPECT_EQ(shown(page, 1), QStringLiteral("plain"));
    EXPECT_EQ(shown(page, 2), QStringLiteral("one 1"));
    EXPECT_EQ(shown(page, 3), QStringLiteral("two"));
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>three</p>"), 1, 3));
    EXPECT_EQ(shown(page, 4), QStringLiteral("three"));
    // Nothing was marked: the messages were never caught.
    EXPECT_FALSE(rich(2).isWithheld());
}

} // namespace
} // namespace qvtest
