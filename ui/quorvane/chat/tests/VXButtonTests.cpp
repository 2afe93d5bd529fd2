#include "platform/appkit/AlertSheet.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/chat/VXButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The audio button pressed where no microphone is: the press is answered with an alert,
// which takes the release; the button comes up at once instead of staying pressed.
TEST(VXButtonTest, APressAnsweredWithAnAlertLeavesTheButtonUp) {
    qvtest::testApplication<QApplication>();
    QWidget window;
    auto* const button = new chat::VXButton(&window);
    window.show();
    QPointer<QWidget> alert;
    int released = 0;
    button->mouseDown = [&] {
        alert = platform::appkit::showAlert(&window, QStringLiteral("No Microphone"),
                                            QStringLiteral("Connect a microphone."), {}, {});
    };
    button->mouseUp = [&] { ++released; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    ASSERT_FALSE(alert.isNull());
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(released, 0);
    alert->close();

    // A press that raises nothing keeps the button down until its release.
    button->mouseDown = [] {};
    QApplication::sendEvent(button, &press);
    EXPECT_TRUE(button->isDown());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(released, 1);
}

} // namespace
