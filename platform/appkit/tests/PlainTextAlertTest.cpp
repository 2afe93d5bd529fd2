/*
 * Checks that text from other people appears letter for letter in tool tips, labels, menus,
 * buttons and alerts, and that alerts get the right modality, buttons, icon and width. Tool tips
 * are laid out in a document that records what it is asked to load, so surviving markup shows up
 * as a load request or as changed text. Alerts are real message boxes, cast back from the widget
 * that showAlert returns and then inspected or clicked. Each test calls app() first, because Qt
 * needs the application object before a widget is made.
 */
#include "platform/appkit/AlertSheet.h"
#include "platform/appkit/ElidedLabel.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/WindowTitleWidth.h"
#include "platform/appkit/tests/AppkitTestApp.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// What a server may send as a nickname or status message.
const QString kServerText = QStringLiteral("<b>Tom</b> & <i>Jerry</i>");

// Texts from other people that Qt would take for rich text, or nearly.
const QString kHostileTexts[] = {
    QStringLiteral("<img src=\"/dev/zero\">"),
    QStringLiteral("<img src=\"/tmp/a-fifo\"> hello"),
    QStringLiteral("  <a href=\"file:///etc/passwd\">look</a>"),
    QStringLiteral("<!DOCTYPE html><p>x</p>"),
    QStringLiteral("&lt;b&gt; and <b>"),
    QStringLiteral("<b>two</b>\n  lines  kept"),
    QStringLiteral("first line\n<img src=\"/dev/zero\">"),
    QStringLiteral("Tom & Jerry <3"),
    QString(),
};

// A document as a tool tip's label makes one, that records the pictures it would read.
class RecordingDocument final : public QTextDocument {
public:
    std::vector<QUrl> loaded;

protected:
    QVariant loadResource(int /*type*/, const QUrl& name) override {
        // Only the name is noted; the base class, which would try to fetch the resource, is not
        // called.
        loaded.push_back(name);
        return {};
    }
};

// Shows the tool tip as Qt does (rich text when Qt guesses so) and checks that the reader
// sees exactly the original text and that nothing was read to show it.
::testing::AssertionResult ShowsAsWritten(const QString& toolTip, const QString& original) {
    RecordingDocument document;
    if (Qt::mightBeRichText(toolTip)) {
        document.setHtml(toolTip);
    } else {
        document.setPlainText(toolTip);
    }
    (void)document.size(); // lays it out, which is when pictures are read
    if (!document.loaded.empty()) {
        return ::testing::AssertionFailure()
               << "reads " << document.loaded.front().toString().toStdString();
    }
    // toPlainText gives block breaks back as newlines and non-breaking spaces as ordinary ones, so
    // a tool tip may use either to keep the original's layout and still compare equal.
    if (document.toPlainText() != original) {
        return ::testing::AssertionFailure()
               << "shows \"" << document.toPlainText().toStdString() << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(PlainTextTest, ToolTipsShowOtherPeoplesTextAsWritten) {
    appkittest::app();
    for (const QString& text : kHostileTexts) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = platform::appkit::plainToolTip(text);
        EXPECT_TRUE(ShowsAsWritten(tip, text));
        // Text Qt shows as it is stays as it is (the accessible and test views read it).
        if (!Qt::mightBeRichText(text)) {
            // One of these texts has its tag after the first line break, where Qt's guess no
            // longer looks.
            EXPECT_EQ(tip, text);
        }
    }
}

TEST(PlainTextTest, AnElidedLabelsToolTipShowsTheFullTextAsWritten) {
    appkittest::app();
    platform::appkit::ElidedLabel label;
    // Too narrow for any of the texts below, so the label has to cut them and offer the full text
    // as a tool tip.
    label.resize(40, 20);
    for (const QString& text : kHostileTexts) {
        SCOPED_TRACE(text.toStdString());
        // The tail makes even the shortest text too long for 40 pixels.
        const QString longer = text + QStringLiteral(" and then a good deal more to cut off");
        label.setFullText(longer);
        ASSERT_FALSE(label.toolTip().isEmpty());
        EXPECT_TRUE(ShowsAsWritten(label.toolTip(), longer));
    }
    // At 2000 pixels the text fits whole, so the tool tip left over from the loop has to go.
    label.resize(2000, 20);
    label.setFullText(kHostileTexts[0]);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(PlainTextTest, LabelsShowServerTextAsWritten) {
    appkittest::app();
    QLabel label;
    // A label guesses rich text from tags unless told otherwise.
    label.setTextFormat(Qt::AutoText);
    platform::appkit::setPlainText(label, kServerText);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The text is stored unescaped; the plain format alone keeps its tags from being interpreted.
    EXPECT_EQ(label.text(), kServerText);
}

TEST(PlainTextTest, TitlesKeepTheirAmpersands) {
    appkittest::app();
    // Each ampersand is doubled by itself, so one becomes two and two become four; Qt then draws
    // every pair as one.
    EXPECT_EQ(platform::appkit::escapedTitle(QStringLiteral("Tom & Jerry && co")),
              QStringLiteral("Tom && Jerry &&&& co"));
    QMenu menu;
    QAction* action = platform::appkit::addPlainAction(menu, QStringLiteral("R&D"));
    EXPECT_EQ(action->text(), QStringLiteral("R&&D"));
    // No mnemonic was made of the letter after the ampersand.
    EXPECT_EQ(action->iconText(), QStringLiteral("R&D"));
    QPushButton button;
    // Undoubled, the ampersand would vanish from the button and make B its mnemonic.
    platform::appkit::setPlainTitle(button, QStringLiteral("A&B"));
    EXPECT_EQ(button.text(), QStringLiteral("A&&B"));
}

TEST(AlertSheetTest, ASheetIsModalToItsWindowAndReportsTheButtonPressed) {
    appkittest::app();
    QWidget window;
    window.show();
    // Button indexes start at 0, so -1 means that no answer has come yet.
    int pressed = -1;
    QWidget* shown =
        platform::appkit::showAlert(&window, kServerText, QStringLiteral("Reason: a & b"),
                                    {QStringLiteral("OK"), QStringLiteral("Cancel & Quit")},
                                    [&](int button) { pressed = button; });
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), kServerText);
    const QList<QAbstractButton*> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QAbstractButton* second = nullptr;
    for (QAbstractButton* button : buttons) {
        // The button is looked up by its title, whose ampersand arrives doubled, so the test does
        // not depend on the order in which the box lists its buttons.
        if (button->text() == QStringLiteral("Cancel && Quit")) {
            second = button;
        }
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("OK"));
    QTest::mouseClick(second, Qt::LeftButton);
    // The answer may come after the click has returned, so events run until the handler has set
    // the index.
    ASSERT_TRUE(appkittest::runUntil([&] { return pressed != -1; }));
    // The index is the position in the list of titles passed in: "OK" is 0 and "Cancel & Quit" is
    // 1.
    EXPECT_EQ(pressed, 1);
}

TEST(AlertSheetTest, EveryTextOfTheAlertIsPlain) {
    appkittest::app();
    const QString message = QStringLiteral("<a href=\"https://example.org/a\">Failed</a>");
    const QString reason = QStringLiteral("<a href=\"https://example.org/b\">Read more</a>");
    QWidget* shown = platform::appkit::showAlert(nullptr, message, reason, {}, {});
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), reason);
    int showing = 0;
    // The informative text has a label of its own inside the box, so the format is checked on the
    // labels themselves and not only through the box.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == message || label->text() == reason) {
            ++showing;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    // Without this count the test would also pass if no label matched; one shows the message and
    // one the reason.
    EXPECT_EQ(showing, 2);
    box->close();
}

TEST(AlertSheetTest, WithoutAWindowTheAlertIsOfTheWholeApplication) {
    appkittest::app();
    QWidget* shown = platform::appkit::showAlert(nullptr, QStringLiteral("Missing Information"),
                                                 QString(), {}, {});
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // No titles were passed, so the alert supplies a single OK button itself.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
    // Left open, an application-modal box would block input to the windows of later tests.
    box->close();
}

TEST(AlertSheetTest, TheIconSaysWhatKindOfAlertItIs) {
    appkittest::app();
    QPixmap picture(32, 32);
    // One solid colour, so that a single pixel identifies the picture even if it was scaled.
    picture.fill(Qt::darkCyan);
    const QIcon application(picture);
    struct Case {
        platform::appkit::AlertStyle style;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {platform::appkit::AlertStyle::Informational, QMessageBox::NoIcon},
        {platform::appkit::AlertStyle::Warning, QMessageBox::Warning},
        {platform::appkit::AlertStyle::Critical, QMessageBox::Critical},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.style));
        auto* box = qobject_cast<QMessageBox*>(platform::appkit::showAlert(
            nullptr, QStringLiteral("Account Created"), QString(), {}, {}, row.style, application));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), row.icon);
        if (row.style == platform::appkit::AlertStyle::Informational) {
            // The application's picture in place of a sign.
            const QImage shown = box->iconPixmap().toImage();
            ASSERT_FALSE(shown.isNull());
            // The centre is read because smoothing or padding at the edges could change the colour
            // there.
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2),
                      QColor(Qt::darkCyan));
        }
        box->close();
    }
}

TEST(AlertSheetTest, AnAlertIsWideEnoughForItsTitleAndItsTexts) {
    appkittest::app();
    // This holds for the whole process; shownWindowTitle and widthForWholeTitle both read it
    // below.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
    QWidget window;
    window.show();
    QWidget* shown = platform::appkit::showAlert(
        &window, QStringLiteral("All Done"),
        QStringLiteral("We hope you'll enjoy the Quorvane Community."), {}, {});
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    // The box may appear on a later turn, so its width is read only once it is visible.
    ASSERT_TRUE(appkittest::runUntil([box] { return box->isVisible(); }));
    // This holds for a box without a title and for one already titled with the application's name,
    // since the name is not added to a title that ends with it.
    EXPECT_EQ(platform::appkit::shownWindowTitle(*box), QStringLiteral("Quorvane"));
    EXPECT_GE(box->width(), platform::appkit::kAlertMinimumWidth);
    EXPECT_GE(box->width(), platform::appkit::widthForWholeTitle(*box));

    // A long title widens the box further.
    box->setWindowTitle(QString(60, QLatin1Char('W')));
    // Computed afresh from the new title; the checks that follow concern this wanted width, not
    // the width of the box.
    const int wanted = platform::appkit::widthForWholeTitle(*box);
    EXPECT_GT(wanted, platform::appkit::kAlertMinimumWidth);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The same joined title in the same bold font: the wanted width exceeds it by the 120 pixels
    // allowed for the frame's icon and buttons.
    EXPECT_GT(wanted, QFontMetrics(bold).horizontalAdvance(QString(60, QLatin1Char('W')) +
                                                           QStringLiteral(" \u2014 Quorvane")));
    box->close();
}

} // namespace
