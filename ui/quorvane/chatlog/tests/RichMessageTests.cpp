#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "ui/common/tests/QStringPrinter.h"
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/RichMessageFragment.h"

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

TEST(RichMessagePayload, AFragmentThatIsNotUTF8GivesNoText) {
    EXPECT_EQ(chatlog::richMessageFragment("caf\xc3\xa9 <FORM>x</FORM>"),
              QStringLiteral("caf\u00e9 x"));
    EXPECT_TRUE(chatlog::richMessageFragment("caf\xe9 <b>x</b>").isEmpty());
    EXPECT_TRUE(chatlog::richMessageFragment(jpeg()).isEmpty());
}

TEST(ChatLogRequestFilter, OnlyOurSchemesAndWebPictures) {
    using Type = QWebEngineUrlRequestInfo::ResourceType;
    struct Case {
        const char* url;
        Type type;
        bool allowed;
    };
    for (const Case& c : {
             Case{"quorvane-bundle://app/chatlog/ChatLogView.html", Type::ResourceTypeMainFrame,
                  true},
             Case{"quorvane-bundle://app/chatlog/theme_messages.css", Type::ResourceTypeStylesheet,
                  true},
             Case{"quorvane-image://abc?thumb=1", Type::ResourceTypeImage, true},
             Case{"memory://0x1/3/image%2Fpng", Type::ResourceTypeImage, true},
             Case{"http://pics.example/a.jpg", Type::ResourceTypeImage, true},
             Case{"HTTPS://pics.example/a.jpg", Type::ResourceTypeImage, true},
             Case{"https://evil.example/steal", Type::ResourceTypeXhr, false},
             Case{"https://evil.example/x.js", Type::ResourceTypeScript, false},
             Case{"https://evil.example/", Type::ResourceTypeSubFrame, false},
             Case{"https://evil.example/", Type::ResourceTypeMainFrame, false},
             Case{"http://evil.example/ping", Type::ResourceTypePing, false},
             Case{"file:///etc/passwd", Type::ResourceTypeImage, false},
             Case{"file:///etc/passwd", Type::ResourceTypeXhr, false},
             Case{"quorvane-vidizerir://get_group_stats?group_id=1", Type::ResourceTypeXhr, false},
             Case{"ftp://files.example/a.png", Type::ResourceTypeImage, false},
         }) {
        EXPECT_EQ(chatlog::ChatLogRequestFilter::allows(QUrl(c.url), c.type), c.allowed) << c.url;
    }
}

class RichMessageItemTest : public ChatLogFixture {
protected:
    RichMessageItemTest() { loadPage(); }
};

TEST_F(RichMessageItemTest, ACompleteMessageShowsItsOwnHTMLWithoutFormsAndRunsItsScripts) {
    Q::Contact* ann = makeContact(7, "Ann");
    const QByteArray html = "<div><strong class=nickname></strong><span class=timestamp></span>"
                            "<FORM action=x><input name=q></FORM><script>go()</script></div>";
    view->addMessage(makeMessage(ann, ann, "image/jpeghtml", jpeg() + html));
    ASSERT_EQ(page.rowCount(), 2U);
    auto& item = dynamic_cast<chatlog::ChatLogItem_RichMessage&>(*view->items().at(1));
    const QString row = page.row(1).outerHTML();
    EXPECT_TRUE(row.contains(QStringLiteral("class=\"richmessage\""))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("<input name=q><script>go()</script>")))
        << row.toStdString();
    EXPECT_FALSE(row.contains(QStringLiteral("form"), Qt::CaseInsensitive)) << row.toStdString();
    // Name and time are filled in for the page to place.
    EXPECT_EQ(item.nicknameElement()->innerText(), QStringLiteral("Ann"));
    EXPECT_EQ(item.timestampElement()->innerText(), QStringLiteral("15:29"));
    EXPECT_EQ(item.messageElement(), nullptr);
    // The scripts run once the row is in the page, and again after each change.
    EXPECT_EQ(page.scriptRuns, std::vector<chatlog::ItemId>{item.itemId()});
    VX_MESSAGEDATA read;
    read.uFlags = VX_MESSAGEDATA::kRead;
    read.isRead = true;
    api::VX_UpdateMessage(item.hMessage(), &read);
    EXPECT_EQ(page.scriptRuns.size(), 2U);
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
    EXPECT_TRUE(page.scriptRuns.empty());
    EXPECT_EQ(item.nicknameElement()->innerText(), QStringLiteral("Ann"));

    state.isComplete = true;
    api::VX_UpdateMessage(message, &state);
    EXPECT_TRUE(page.row(1).outerHTML().contains(QStringLiteral("<p>card</p>")));
    EXPECT_EQ(page.scriptRuns.size(), 1U);

    state.uFlags = VX_MESSAGEDATA::kFailed;
    state.isFailed = true;
    api::VX_UpdateMessage(message, &state);
    EXPECT_TRUE(picture().endsWith(QStringLiteral("warning.svg"))) << picture().toStdString();
    EXPECT_FALSE(page.row(1).outerHTML().contains(QStringLiteral("card")));
}

} // namespace
} // namespace qvtest
