#include "platform/appkit/AlertSheet.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/tests/AppkitTestApp.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What a server may send as a nickname or status message.
const QString kServerText = QStringLiteral("<b>Tom</b> & <i>Jerry</i>");

TEST(PlainTextTest, LabelsShowServerTextAsWritten) {
    appkittest::app();
    QLabel label;
    // A label guesses rich text from tags unless told otherwise.
    label.setTextFormat(Qt::AutoText);
    platform::appkit::setPlainText(label, kServerText);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), kServerText);
}

TEST(PlainTextTest, TitlesKeepTheirAmpersands) {
    appkittest::app();
    EXPECT_EQ(platform::appkit::escapedTitle(QStringLiteral("Tom & Jerry && co")),
              QStringLiteral("Tom && Jerry &&&& co"));
    QMenu menu;
    QAction* action = platform::appkit::addPlainAction(menu, QStringLiteral("R&D"));
    EXPECT_EQ(action->text(), QStringLiteral("R&&D"));
    // No mnemonic was made of the letter after the ampersand.
    EXPECT_EQ(action->iconText(), QStringLiteral("R&D"));
    QPushButton button;
    platform::appkit::setPlainTitle(button, QStringLiteral("A&B"));
    EXPECT_EQ(button.text(), QStringLiteral("A&&B"));
}

TEST(AlertSheetTest, ASheetIsModalToItsWindowAndReportsTheButtonPressed) {
    appkittest::app();
    QWidget window;
    window.show();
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
        if (button->text() == QStringLiteral("Cancel && Quit")) {
            second = button;
        }
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("OK"));
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(appkittest::runUntil([&] { return pressed != -1; }));
    EXPECT_EQ(pressed, 1);
}

TEST(AlertSheetTest, WithoutAWindowTheAlertIsOfTheWholeApplication) {
    appkittest::app();
    QWidget* shown = platform::appkit::showAlert(nullptr, QStringLiteral("Missing Information"),
                                                 QString(), {}, {});
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
    box->close();
}

} // namespace
