#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/tests/QStringPrinter.h"
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/PeerContentGuard.h"
#include "ui/quorvane/chatlog/RichMessageFragment.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

#include <array>

namespace qvtest {
namespace {

// A small JPEG: start of image, one segment whose bytes include a false end marker, the end.
QByteArray jpeg() {
    return QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9");
}

TEST(RichMessagePayload, TheHTMLFollowsThePicture) {
    struct Case {
        QByteArray payload;
        std::size_t imageLength;
        QByteArray html;
    };
    const QByteArray picture = jpeg();
    for (const Case& c : {
             Case{picture + "<b>hi</b>", static_cast<std::size_t>(picture.size()), "<b>hi</b>"},
             // No end-of-image marker: the picture length is the whole payload, all of it HTML.
             Case{"<b>only html</b>", 16, "<b>only html</b>"},
             Case{picture, static_cast<std::size_t>(picture.size()), picture},
             Case{"", 0, ""},
         }) {
        EXPECT_EQ(chatlog::richMessageHTMLPart(c.payload, c.imageLength), c.html)
            << c.payload.toHex().toStdString();
    }
    // The length of a picture followed by HTML, as the message reads it.
    EXPECT_EQ(Q::JpegImageLength((picture + "<p>x</p>").toStdString()),
              static_cast<std::size_t>(picture.size()));
}

TEST(RichMessagePayload, NoFormTagSurvivesWhateverItsCaseOrAttributes) {
    struct Case {
        const char* html;
        const char* shown;
    };
    for (const Case& c : {
             Case{"<form><input name=a></form>", "<input name=a>"},
             Case{"<FORM action=\"http://evil.example/\" method=POST><input></FORM>", "<input>"},
             Case{"<Form\nid=f\ttarget=_blank\n><button>Go</button></fORM >",
                  "<button>Go</button>"},
             Case{"<form/action=x><input></form/>", "<input>"},
             Case{"<form action='a' onsubmit=\"x()\">a<form>b</form>c</form>", "abc"},
             // Taking one tag out must not make another from the halves around it.
             Case{"<fo<form>rm action=x>in</fo</form>rm>", "in"},
             Case{"<for<FORM>m<form>>x", "x"},
             Case{"<fo<fo<form>rm>rm>x</fo</FO</form>rm>rm>", "x"},
             Case{"<form<form>>x", "x"},
             Case{"a<b <form>>c", "a<b >c"},
             Case{"< / form >x< form>y", "xy"},
             // A tag cut off at the end is one the parser would drop anyway.
             Case{"ok<form action=x", "ok"},
             // Other tags that start with the letters stay.
             Case{"<formula>x</formula><p class=form>y</p>",
                  "<formula>x</formula><p class=form>y</p>"},
             Case{"<input form=\"f\" formaction=\"x\">", "<input form=\"f\" formaction=\"x\">"},
         }) {
        EXPECT_EQ(chatlog::withoutForms(QString::fromUtf8(c.html)), QString::fromUtf8(c.shown))
            << c.html;
    }
}

// Tags nested k deep ("<fo" k times, "<form>", "rm>" k times) once took one pass over the
// whole text per level. A megabyte of them is one pass now: the bound is generous, the old
// time was hours.
TEST(RichMessagePayload, DeeplyNestedFormTagsGoInOnePass) {
    const int depth = 1024 * 1024 / 6;
    QString html = QStringLiteral("<p>");
    html += QStringLiteral("<fo").repeated(depth) + QStringLiteral("<form>") +
            QStringLiteral("rm>").repeated(depth);
    html += QStringLiteral("kept</p>");
    QElapsedTimer clock;
    clock.start();
    const QString shown = chatlog::withoutForms(html);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(shown, QStringLiteral("<p>kept</p>"));
}

TEST(RichMessagePayload, AFragmentThatIsNotUTF8GivesNoTextAndALargeOneIsNotMade) {
    EXPECT_EQ(chatlog::richMessageFragment("caf\xc3\xa9 <FORM>x</FORM>"),
              QStringLiteral("caf\u00e9 x"));
    EXPECT_EQ(chatlog::richMessageFragment("caf\xe9 <b>x</b>"), QString());
    EXPECT_EQ(chatlog::richMessageFragment(jpeg()), QString());
    const QByteArray largest(static_cast<qsizetype>(chatlog::kMaxRichFragmentBytes), 'a');
    EXPECT_EQ(chatlog::richMessageFragment(largest)->size(), largest.size());
    EXPECT_EQ(chatlog::richMessageFragment(largest + 'a'), std::nullopt);
}

// The frame's document is the cleaned markup under a policy that lets only the program's
// measuring script run: nothing the peer wrote can end the style element, add a head element
// or run.
TEST(RichMessageFrame, TheDocumentHoldsOnlyCleanedMarkupUnderAPolicyWithoutPeerScript) {
    const chatlog::RichFrameContent content = chatlog::cleanRichFragment(QStringLiteral(
        "<style>.a{color:red;font-family:\"</style><script>x()</script>\"}</style>"
        "<p class=\"a nickname\" onclick=y()>old</p><meta http-equiv=refresh content=0>"));
    const QString document = QString::fromUtf8(chatlog::richFrameDocument(
        content, QStringLiteral("<b>Ann</b>"), QStringLiteral("1:00"), QStringLiteral("")));
    EXPECT_TRUE(document.contains(QStringLiteral("<p class=\"a nickname\"><b>Ann</b></p>")))
        << document.toStdString();
    // One script, the program's, before anything of the peer's.
    EXPECT_EQ(document.count(QStringLiteral("<script")), 1) << document.toStdString();
    EXPECT_TRUE(document.contains(QStringLiteral("<script>") + chatlog::richFrameMeasuringScript() +
                                  QStringLiteral("</script>")));
    EXPECT_LT(document.indexOf(QStringLiteral("<script")),
              document.indexOf(QStringLiteral("<style")));
    EXPECT_FALSE(document.contains(QStringLiteral("onclick")));
    EXPECT_FALSE(document.contains(QStringLiteral("refresh")));
    EXPECT_EQ(document.count(QStringLiteral("</style>")), 1);
    const QString policy = chatlog::richFrameContentPolicy();
    EXPECT_TRUE(document.contains(policy));
    EXPECT_TRUE(policy.contains(QStringLiteral("script-src ") +
                                chatlog::richFrameMeasuringScriptHash() + u';'))
        << policy.toStdString();
    EXPECT_EQ(policy.count(QStringLiteral("sha256-")), 1);
    for (const char* loose :
         {"unsafe-eval", "unsafe-inline' 'sha", "unsafe-hashes", "nonce-", "strict-dynamic"}) {
        EXPECT_FALSE(policy.contains(QString::fromLatin1(loose))) << loose;
    }
}

// A card's link keeps its address only when it is a whole web address, which the log's link
// handler may open on a click; any other goes and the text stays.
TEST(RichMessageFrame, ACardsLinkKeepsOnlyAWholeWebAddress) {
    struct Case {
        const char* href;
        bool kept;
    };
    for (const Case& c : {
             Case{"https://shop.example/cake?size=2&x=1", true},
             Case{"HTTP://shop.example/", true},
             Case{"javascript:alert(1)", false},
             Case{"JaVaScRiPt:alert(1)", false},
             Case{" https://shop.example/", false},
             Case{"https://shop.example/a b", false},
             Case{"https://shop.example/&#10;x", false},
             Case{"/relative/path", false},
             Case{"//shop.example/", false},
             Case{"data:text/html,<script>x()</script>", false},
             Case{"memory://n1/5/text/html", false},
             Case{"file:///etc/passwd", false},
             Case{"mailto:a@b.example", false},
         }) {
        const QString body =
            chatlog::cleanRichFragment(
                QStringLiteral("<a href=\"%1\">go</a>").arg(QString::fromLatin1(c.href)))
                .body;
        EXPECT_EQ(body.contains(QStringLiteral("href=")), c.kept)
            << c.href << " -> " << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral(">go</a>"))) << c.href;
    }
}

TEST(ChatLogRequestFilter, OnlyOurSchemesAndTheServicesPictures) {
    using Type = QWebEngineUrlRequestInfo::ResourceType;
    struct Case {
        QString url;
        Type type;
        bool allowed;
    };
    const QString media = ui::ServiceHosts::mediaHost();
    const QString map = ui::ServiceHosts::staticMapHost();
    for (const Case& c : {
             Case{"quorvane-bundle://app/chatlog/ChatLogView.html", Type::ResourceTypeMainFrame,
                  true},
             Case{"quorvane-bundle://app/chatlog/theme_messages.css", Type::ResourceTypeStylesheet,
                  true},
             Case{"quorvane-image://abc?thumb=1", Type::ResourceTypeImage, true},
             Case{"memory://n1/3/image%2Fpng", Type::ResourceTypeImage, true},
             Case{"http://" + media + "/a.jpg", Type::ResourceTypeImage, true},
             Case{"HTTPS://" + media.toUpper() + "/a.jpg", Type::ResourceTypeImage, true},
             Case{"http://" + map + "/maps/api/staticmap?size=200x96", Type::ResourceTypeImage,
                  true},
             // A peer's picture of any other host is the program's to fetch, on a click.
             Case{"http://pics.example/a.jpg", Type::ResourceTypeImage, false},
             Case{"http://" + media + ".pics.example/a.jpg", Type::ResourceTypeImage, false},
             Case{"http://me@" + media + "/a.jpg", Type::ResourceTypeImage, false},
             Case{"http://" + media + ":8080/a.jpg", Type::ResourceTypeImage, false},
             Case{"http://" + media + "/x.js", Type::ResourceTypeScript, false},
             Case{"https://evil.example/steal", Type::ResourceTypeXhr, false},
             Case{"https://evil.example/", Type::ResourceTypeSubFrame, false},
             Case{"https://evil.example/", Type::ResourceTypeMainFrame, false},
             Case{"http://evil.example/ping", Type::ResourceTypePing, false},
             Case{"file:///etc/passwd", Type::ResourceTypeImage, false},
             Case{"file:///etc/passwd", Type::ResourceTypeXhr, false},
             Case{"quorvane-vidizerir://get_group_stats?group_id=1", Type::ResourceTypeXhr, false},
             Case{"ftp://" + media + "/a.png", Type::ResourceTypeImage, false},
         }) {
        EXPECT_EQ(chatlog::ChatLogRequestFilter::allows(QUrl(c.url), c.type), c.allowed)
            << c.url.toStdString();
    }
}

// One list of the hosts a peer's pictures may come from, read by everything that shows them:
// the cleaner, the frame's and the pack entries' content policies, the log's filter. Changed
// configuration reaches all of them at once; a host that could break out of a policy reaches
// none; another scheme on an allowed host is no picture of it.
TEST(PeerContentPolicy, EveryPolicyNamesTheSameConfiguredHosts) {
    struct Restore {
        ~Restore() { ui::ServiceHosts::setWebHostOverride({}); }
    } restore;
    const auto keeps = [](const QString& url) {
        return chatlog::cleanRichFragment(QStringLiteral("<img src=\"%1\">").arg(url))
            .body.contains(url);
    };
    const auto names = [](const QString& host) {
        const QString source = QStringLiteral("http://") + host;
        return std::array<bool, 4>{
            chatlog::richFrameContentPolicy().contains(source + u' ') ||
                chatlog::richFrameContentPolicy().contains(source + u';'),
            chatlog::peerContentPolicy(false).contains(source + u' ') ||
                chatlog::peerContentPolicy(false).contains(source + u';'),
            chatlog::ChatLogRequestFilter::allows(QUrl(source + QStringLiteral("/a.png")),
                                                  QWebEngineUrlRequestInfo::ResourceTypeImage),
            peercontent::isPeerPictureAddress(QUrl(source + QStringLiteral("/a.png")))};
    };
    const std::array<bool, 4> all{true, true, true, true};
    const std::array<bool, 4> none{false, false, false, false};

    ui::ServiceHosts::setWebHostOverride(QStringLiteral("Pics.Test:8080"));
    EXPECT_EQ(names(QStringLiteral("pics.test:8080")), all);
    EXPECT_EQ(names(ui::ServiceHosts::mediaHost()), all);
    EXPECT_TRUE(keeps(QStringLiteral("http://pics.test:8080/a.png")));
    EXPECT_TRUE(keeps(QStringLiteral("https://pics.test:8080/a.png")));
    for (const char* refused :
         {"ftp://pics.test:8080/a.png", "http://pics.test/a.png", "http://pics.test:8081/a.png",
          "http://x@pics.test:8080/a.png", "http://pics.test:8080.evil.test/a.png"}) {
        EXPECT_FALSE(keeps(QString::fromLatin1(refused))) << refused;
        EXPECT_FALSE(peercontent::isPeerPictureAddress(QUrl(QString::fromLatin1(refused))))
            << refused;
    }

    // Moved: the old host is named nowhere any more.
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("other.test"));
    EXPECT_EQ(names(QStringLiteral("pics.test:8080")), none);
    EXPECT_EQ(names(QStringLiteral("other.test")), all);
    EXPECT_FALSE(keeps(QStringLiteral("http://pics.test:8080/a.png")));

    // A host that is no plain name is named by none of them.
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("a.test\"; img-src *"));
    EXPECT_FALSE(chatlog::richFrameContentPolicy().contains(QStringLiteral("a.test")));
    EXPECT_FALSE(chatlog::peerContentPolicy(true).contains(QStringLiteral("a.test")));
    EXPECT_FALSE(chatlog::ChatLogRequestFilter::allows(
        QUrl(QStringLiteral("http://a.test/a.png")), QWebEngineUrlRequestInfo::ResourceTypeImage));
    EXPECT_FALSE(keeps(QStringLiteral("http://a.test/a.png")));
}

class RichMessageItemTest : public ChatLogFixture {
protected:
    RichMessageItemTest() { loadPage(); }
};

// The bytes at a memory address as the page would load them; the fixture cleans at once, so a
// document made again is back before this returns.
QByteArray loadedDocument(const QString& url) {
    QByteArray bytes;
    bool answered = false;
    web::MemoryBuffers::load(url.mid(9), [&](std::optional<web::MemoryBuffers::Buffer> buffer) {
        answered = true;
        bytes = buffer ? buffer->bytes : QByteArray();
    });
    EXPECT_TRUE(answered);
    return bytes;
}

// The document a row's frame shows, as the page would load it.
QString frameDocumentOf(const ui::DomNode& row) {
    const ui::DomNode* frame = row.firstElementWithTag(QStringLiteral("iframe"));
    if (frame == nullptr) {
        return {};
    }
    const QUrl url(frame->attribute(QStringLiteral("src")));
    if (!chatlog::isRichFrameDocument(url)) {
        return {};
    }
    return QString::fromUtf8(loadedDocument(url.toString()));
}

TEST_F(RichMessageItemTest, ACompleteMessageShowsItsOwnHTMLWithoutFormsInASandboxedFrame) {
    Q::Contact* ann = makeContact(7, "Ann");
    const QByteArray html = "<div><strong class=nickname></strong><span class=timestamp></span>"
                            "<FORM action=x><input name=q></FORM><script>go()</script></div>";
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + html));
    ASSERT_EQ(page.rowCount(), 2U);
    auto& item = dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().at(1));
    // The row holds the frame and nothing of the message's own.
    const ui::DomNode& row = page.row(1);
    const ui::DomNode* bubble = row.firstElementWithClass(QStringLiteral("richmessage"));
    ASSERT_NE(bubble, nullptr) << row.outerHTML().toStdString();
    ASSERT_EQ(bubble->childCount(), 1U);
    const ui::DomNode& frame = bubble->child(0);
    EXPECT_EQ(frame.tag(), QStringLiteral("iframe"));
    EXPECT_EQ(frame.attribute(QStringLiteral("sandbox")), QStringLiteral("allow-scripts"));
    EXPECT_EQ(frame.attribute(QStringLiteral("src")), item.frameURL());
    EXPECT_FALSE(row.outerHTML().contains(QStringLiteral("input")))
        << row.outerHTML().toStdString();
    // Its document holds the fragment without forms or scripts, the name and time in place.
    const QString document = frameDocumentOf(row);
    EXPECT_TRUE(document.contains(
        QStringLiteral("<div><strong class=\"nickname\">Ann</strong><span class=\"timestamp\">"
                       "15:29</span></div>")))
        << document.toStdString();
    EXPECT_TRUE(document.contains(chatlog::richFrameContentPolicy()));
    EXPECT_EQ(item.nicknameElement()->innerText(), QStringLiteral("Ann"));
    EXPECT_EQ(item.messageElement(), nullptr);
    // A change of the message gives the frame a new document; the old one is no longer
    // served.
    const QString first = item.frameURL();
    VX_MESSAGEDATA read;
    read.uFlags = VX_MESSAGEDATA::kRead;
    read.isRead = true;
    api::VX_UpdateMessage(item.hMessage(), &read);
    EXPECT_NE(item.frameURL(), first);
    EXPECT_EQ(frameDocumentOf(page.row(1)), document);
    EXPECT_FALSE(chatlog::isRichFrameDocument(QUrl(first)));
}

// A card at the bounds: markup near the input bound that cleans to near the output bound (its
// ampersands grow fivefold when escaped).
QByteArray cardAtTheBounds(int n) {
    QByteArray card =
        "<div class=card><h1 class=nickname></h1><span class=timestamp></span><p>Card " +
        QByteArray::number(n) + "</p>";
    const QByteArray chunk =
        "<p style=\"color:#336699\">" + QByteArray("ab&").repeated(60) + "</p>";
    while (card.size() + chunk.size() + 6 <= 250 * 1024) {
        card += chunk;
    }
    return card + "</div>";
}

// Far from the view a card holds its text and fields, not its cleaned content nor its document:
// rows of cards at the bounds cost a few KiB each and the memory scheme no more than its bound,
// however many they are; a frame scrolled back to gets its document made again from the
// payload, the same as when it was first shown, and a kept one is served without cleaning.
TEST_F(RichMessageItemTest, CardsFarFromTheViewHoldLittleAndGetTheSameDocumentAgain) {
    // More than the memory scheme keeps of documents at the output bound.
    constexpr int kCards = 40;
    constexpr std::size_t kMaxRowBytes = 16 * 1024;
    Q::Contact* ann = makeContact(7, "Ann");
    const std::size_t heldBefore = web::MemoryBuffers::heldBytes();
    std::vector<chatlog::ChatLogItem_RichMessage*> cards;
    std::vector<QByteArray> shown;
    for (int i = 0; i < kCards; ++i) {
        view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + cardAtTheBounds(i)));
        auto& item = dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().back());
        ASSERT_TRUE(item.showsFrame()) << i;
        // Shown as the page shows the newest, at the bottom.
        const QByteArray document = loadedDocument(item.frameURL());
        ASSERT_GT(document.size(), 500 * 1024) << i;
        ASSERT_TRUE(document.contains("Card " + QByteArray::number(i) + "</p>"));
        shown.push_back(QCryptographicHash::hash(document, QCryptographicHash::Sha256));
        cards.push_back(&item);
    }
    std::size_t rows = 0;
    for (const auto* card : cards) {
        EXPECT_LE(card->heldBytes(), kMaxRowBytes);
        rows += card->heldBytes();
    }
    EXPECT_LE(rows + web::MemoryBuffers::heldBytes() - heldBefore,
              kCards * kMaxRowBytes + web::MemoryBuffers::kMaxMadeBytes);
    EXPECT_FALSE(web::MemoryBuffers::lookup(cards.front()->frameURL().mid(9)).has_value());

    // Scrolled up to the oldest and down again: every document made again is the one shown.
    const auto scroll = [&](int from, int to, int step) {
        for (int i = from; i != to; i += step) {
            EXPECT_EQ(QCryptographicHash::hash(loadedDocument(cards[i]->frameURL()),
                                               QCryptographicHash::Sha256),
                      shown[i])
                << i;
            EXPECT_LE(cards[i]->heldBytes(), kMaxRowBytes);
        }
    };
    scroll(kCards - 1, -1, -1);
    scroll(0, kCards, 1);
    EXPECT_LE(web::MemoryBuffers::heldBytes() - heldBefore, web::MemoryBuffers::kMaxMadeBytes);
    // Its text stays for a log that shows rich messages as text.
    cards.front()->showAsText();
    EXPECT_TRUE(cards.front()->messageElement()->innerText().startsWith(QStringLiteral("Card 0")));
}

// Cards arriving at once wait for their cleaning holding nothing of their markup: only the few
// being cleaned hold a copy of it. A document that a frame near the view asks for is made
// before the cards still waiting.
TEST_F(RichMessageItemTest, CardsArrivingAtOnceAreCleanedAFewAtATimeAndAskedDocumentsFirst) {
    constexpr std::size_t kAtOnce = 2;
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + cardAtTheBounds(0)));
    auto& first = dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().back());
    ASSERT_TRUE(first.showsFrame());
    const QString address = first.frameURL();
    // Documents made since push the first one out of those kept.
    std::vector<web::MemoryBuffers::Registration> others;
    const QByteArray other(1024 * 1024, 'o');
    while (web::MemoryBuffers::lookup(address.mid(9)).has_value()) {
        others.push_back(web::MemoryBuffers::addMadeWhenAsked(
            "text/html", [](const web::MemoryBuffers::Reply& reply) { reply({}); }, other));
    }

    environment->deferMarkup = true;
    constexpr int kCards = 12;
    for (int i = 1; i <= kCards; ++i) {
        view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + cardAtTheBounds(i)));
    }
    EXPECT_LE(environment->markupWork.size(), kAtOnce);
    std::optional<QByteArray> loaded;
    web::MemoryBuffers::load(address.mid(9), [&](std::optional<web::MemoryBuffers::Buffer> buffer) {
        loaded = buffer ? buffer->bytes : QByteArray();
    });
    EXPECT_FALSE(loaded.has_value());
    const auto runOne = [&] {
        auto [work, done] = std::move(environment->markupWork.front());
        environment->markupWork.erase(environment->markupWork.begin());
        work();
        done();
        EXPECT_LE(environment->markupWork.size(), kAtOnce);
    };
    std::size_t ran = 0;
    while (!loaded && !environment->markupWork.empty()) {
        runOne();
        ++ran;
    }
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->contains("Card 0</p>"));
    // Those already running, then the asked one.
    EXPECT_LE(ran, kAtOnce + 1);
    while (!environment->markupWork.empty()) {
        runOne();
    }
    for (std::size_t i = 1; i < view->items().size(); ++i) {
        const auto* card =
            dynamic_cast<const chatlog::ChatLogItem_RichMessage*>(view->items()[i].get());
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->showsFrame()) << i;
    }
}

// A message of many megabytes never reaches the page: its row says that it is too large.
TEST_F(RichMessageItemTest, AMessageTooLargeToShowSaysSo) {
    Q::Contact* ann = makeContact(7, "Ann");
    const QByteArray html = "<p>" + QByteArray(16 * 1024 * 1024, 'x') + "</p>";
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + html));
    ASSERT_EQ(page.rowCount(), 2U);
    const ui::DomNode& row = page.row(1);
    EXPECT_LT(row.outerHTML().size(), 4096);
    EXPECT_EQ(row.firstElementWithTag(QStringLiteral("iframe")), nullptr);
    const ui::DomNode* area = row.firstElementWithClass(QStringLiteral("messageText"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->innerText(), QStringLiteral("This message is too large to show."));
    EXPECT_EQ(row.firstElementWithClass(QStringLiteral("nickname"))->innerText(),
              QStringLiteral("Ann"));
}

TEST_F(RichMessageItemTest, ArrivingShowsTheAnimationAndFailedTheWarning) {
    Q::Contact* ann = makeContact(7, "Ann");
    Q::Message* message = makeMessage(ann, ann, "image/jpeghtml", jpeg() + "<p>card</p>");
    VX_MESSAGEDATA state;
    state.uFlags = VX_MESSAGEDATA::kComplete;
    state.isComplete = false;
    api::VX_UpdateMessage(message, &state);
    view->addMessage(message);
    auto& item = dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().at(1));
    const auto picture = [&] {
        const ui::DomNode* image = page.row(1).firstElementWithTag(QStringLiteral("img"));
        const ui::DomNode* area = page.row(1).firstElementWithClass(QStringLiteral("messageText"));
        const ui::DomNode* shown =
            area ? area->firstElementWithTag(QStringLiteral("img")) : nullptr;
        return image && shown ? shown->attribute(QStringLiteral("src")) : QString();
    };
    EXPECT_TRUE(picture().endsWith(QStringLiteral("loadingAnimation.svg")))
        << picture().toStdString();
    EXPECT_TRUE(item.frameURL().isEmpty());
    EXPECT_EQ(item.nicknameElement()->innerText(), QStringLiteral("Ann"));

    state.isComplete = true;
    api::VX_UpdateMessage(message, &state);
    EXPECT_TRUE(frameDocumentOf(page.row(1)).contains(QStringLiteral("<p>card</p>")));

    state.uFlags = VX_MESSAGEDATA::kFailed;
    state.isFailed = true;
    api::VX_UpdateMessage(message, &state);
    EXPECT_TRUE(picture().endsWith(QStringLiteral("warning.svg"))) << picture().toStdString();
    EXPECT_EQ(page.row(1).firstElementWithTag(QStringLiteral("iframe")), nullptr);
    EXPECT_TRUE(item.frameURL().isEmpty());
}

} // namespace
} // namespace qvtest
