#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "ui/common/tests/QStringPrinter.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/peercontent/SuspectTrial.h"
#include "ui/quorvane/peercontent/WithheldMessages.h"

#include <QBuffer>
#include <QImage>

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
    bool ended(const std::vector<chatlog::ItemId>& fresh, bool ranAway = true) {
        const bool heldBack = bridge().rendererEnded(fresh, ranAway);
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

// A fresh card is not convicted by its arrival, whether the watchdog caught the renderer or it
// ended by itself: it is set aside, and withheld only when the renderer ends again while it runs
// alone on trial. A withheld message's "Show" runs it once more in this log; caught again on
// trial, it is withheld again, and a log opened afresh withholds it still.
TEST_F(RunawayBlameTest, AFreshCardIsWithheldOnlyByATrialAndShowRunsItOnceMore) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>card</p>"), 1, 50));
    ASSERT_EQ(page.rowCount(), 2U);
    const chatlog::ItemId id = rich(1).itemId();
    for (const bool ranAway : {false, true}) {
        SCOPED_TRACE(ranAway);
        EXPECT_TRUE(ended({id}, ranAway));
        EXPECT_FALSE(rich(1).isWithheld());
        EXPECT_TRUE(rich(1).isSetAside());
        bridge().pageQuiet();
        ASSERT_EQ(shown(page, 1), QStringLiteral("<frame>"));
        if (!ranAway) {
            // Quiet on trial: cleared.
            bridge().pageQuiet();
            EXPECT_FALSE(rich(1).isSetAside());
        }
    }
    EXPECT_TRUE(ended({}));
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
    // It runs away again (the row, sent again, is fresh), and again on its trial.
    EXPECT_TRUE(ended({id}));
    bridge().pageQuiet();
    EXPECT_TRUE(ended({}));
    EXPECT_EQ(shown(page, 1), sentence);

    FakeChatLogEnvironment restarted(folder.path());
    chatlog::MemoryChatLogPage otherPage;
    chatlog::ChatLogView otherView(otherPage, restarted);
    otherView.awakeFromNib();
    otherPage.finishLoading();
    otherView.addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>card</p>"), 1, 50));
    EXPECT_EQ(shown(otherPage, 0), sentence);
}

// Four unrelated renderer ends over a session, each followed by a trial that cleared every
// card: the log is no renderer that keeps ending, and its rich messages stay shown.
TEST_F(RunawayBlameTest, FourEndsEachClearedByATrialLeaveRichMessagesShown) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>one</p>"), 1, 1));
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>two</p>"), 1, 2));
    for (int end = 0; end < 4; ++end) {
        SCOPED_TRACE(end);
        EXPECT_TRUE(ended({}));
        EXPECT_FALSE(view->richMessagesAsText());
        for (int trial = 0; trial < 3; ++trial) {
            bridge().pageQuiet();
        }
        EXPECT_EQ(shown(page, 1), QStringLiteral("<frame>"));
        EXPECT_EQ(shown(page, 2), QStringLiteral("<frame>"));
    }
    EXPECT_FALSE(view->richMessagesAsText());
    EXPECT_FALSE(rich(1).isWithheld());
    EXPECT_FALSE(rich(2).isWithheld());
}

// A picture that the page decodes itself costs the renderer as a card does: an end with nothing
// fresh sets it aside with the card (no picture) and the log comes back with the rest; it
// stands its trial alone, and caught there it is withheld (the sentence and "Show" in its
// place), in a log opened again too. A thumbnail the program decoded and bounded itself is no
// suspect.
TEST_F(RunawayBlameTest, APictureThePageDecodesIsASuspectAsACardIs) {
    Q::Contact* ann = makeContact(7, "Ann");
    const QByteArray link = "http://media.quorvane.example/huge.png";
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray smallPNG;
    QBuffer buffer(&smallPNG);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    const auto addMessages = [&](chatlog::ChatLogView& to, FakeChatLogEnvironment& desktop) {
        to.addMessage(makeMessage(ann, ann, "image/jpeghtml", card("<p>card</p>"), 1, 1));
        to.addMessage(makeMessage(ann, ann, "text/image_link", link, 1, 2));
        to.addMessage(makeMessage(ann, ann, "image/png", smallPNG, 1, 3));
        timers.advance(200);
        desktop.finishPictureWork();
    };
    addMessages(*view, *environment);
    const auto source = [&](const chatlog::MemoryChatLogPage& on, std::size_t row) {
        return on.row(row)
            .firstElementWithClass(QStringLiteral("image"))
            ->attribute(QStringLiteral("src"));
    };
    const QString picture = source(page, 2);
    ASSERT_TRUE(picture.startsWith(QStringLiteral("quorvane-image:"))) << picture.toStdString();
    ASSERT_TRUE(source(page, 3).startsWith(QStringLiteral("data:")));
    const auto& image = dynamic_cast<chatlog::ChatLogItem_ImageMessage&>(*view->items().at(2));

    // The renderer ends by itself (a decode that took its memory) long after the rows came.
    EXPECT_TRUE(ended({}, false));
    EXPECT_TRUE(rich(1).isSetAside());
    EXPECT_TRUE(image.isSetAside());
    EXPECT_TRUE(source(page, 2).isEmpty());
    EXPECT_TRUE(source(page, 3).startsWith(QStringLiteral("data:")));
    // The card is cleared; then the picture stands alone, and runs away again.
    bridge().pageQuiet();
    EXPECT_EQ(shown(page, 1), QStringLiteral("<frame>"));
    EXPECT_TRUE(source(page, 2).isEmpty());
    bridge().pageQuiet();
    EXPECT_EQ(source(page, 2), picture);
    EXPECT_TRUE(ended({}));
    EXPECT_TRUE(image.isWithheld());
    EXPECT_FALSE(rich(1).isWithheld());
    EXPECT_TRUE(source(page, 2).isEmpty());
    const ui::DomNode* notice =
        page.row(2).firstElementWithClass(QStringLiteral("withheldPicture"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->innerText(), sentence);
    EXPECT_EQ(shown(page, 1), QStringLiteral("<frame>"));
    // Shown once more on the user's word.
    bridge().showWithheldMessage(image.itemId());
    EXPECT_EQ(source(page, 2), picture);

    FakeChatLogEnvironment restarted(folder.path());
    chatlog::MemoryChatLogPage otherPage;
    chatlog::ChatLogView otherView(otherPage, restarted);
    otherView.awakeFromNib();
    otherPage.finishLoading();
    addMessages(otherView, restarted);
    EXPECT_EQ(shown(otherPage, 0), QStringLiteral("<frame>"));
    EXPECT_TRUE(source(otherPage, 1).isEmpty());
    EXPECT_EQ(
        otherPage.row(1).firstElementWithClass(QStringLiteral("withheldPicture"))->innerText(),
        sentence);
    EXPECT_TRUE(source(otherPage, 2).startsWith(QStringLiteral("data:")));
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
