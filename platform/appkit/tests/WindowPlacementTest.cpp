/*
 * Checks where windows are placed, first through plain functions on a made-up screen, then through
 * a WindowPlacer acting on real widgets. A new window is centred over its anchor, or over the
 * screen when the anchor is empty, then moved or cut down to fit, and stepped diagonally when its
 * corner is already taken. In the widget test the order matters, since a window's expected place
 * can depend on those shown before it.
 */
#include "platform/appkit/WindowPlacement.h"
#include "platform/appkit/tests/AppkitTestApp.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::appkit::keepOnScreen;
using platform::appkit::placeNewWindow;
using platform::appkit::WindowPlacer;

const QRect kScreen(0, 0, 1600, 1000);

TEST(WindowPlacementTest, ANewWindowIsCentredOverItsAnchorOrTheScreen) {
    // The anchor's centre is (100 + 200, 100 + 350) = (300, 450); less half the frame, (200, 150),
    // that gives (100, 300).
    EXPECT_EQ(placeNewWindow(QSize(400, 300), QRect(100, 100, 400, 700), kScreen, {}),
              QRect(100, 300, 400, 300));
    EXPECT_EQ(placeNewWindow(QSize(400, 300), QRect(), kScreen, {}), QRect(600, 350, 400, 300));
}

TEST(WindowPlacementTest, NewWindowsNeverEndPartlyOffTheScreen) {
    struct Case {
        const char* what;
        QSize frame;
        QRect anchor;
        QRect expected;
    };
    // Centring alone would put the first frame at (1200, 700); it is pulled back to 1600 - 600 =
    // 1000 and 1000 - 400 = 600. The second would start at (-500, -200) and is pushed to (0, 0).
    // The third loses height, from 1400 to the screen's 1000, and keeps its centred x of 300 - 250
    // = 50.
    const Case cases[] = {
        {"anchor at the bottom right", QSize(600, 400), QRect(1400, 800, 200, 200),
         QRect(1000, 600, 600, 400)},
        {"anchor at the top left, partly off", QSize(600, 400), QRect(-300, -100, 200, 200),
         QRect(0, 0, 600, 400)},
        {"taller than the screen", QSize(500, 1400), QRect(100, 100, 400, 700),
         QRect(50, 0, 500, 1000)},
    };
    for (const Case& c : cases) {
        const QRect placed = placeNewWindow(c.frame, c.anchor, kScreen, {});
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(kScreen.contains(placed)) << c.what;
    }
    // A window that its own code placed keeps its place unless it would leave the screen.
    EXPECT_EQ(keepOnScreen(QRect(200, 200, 300, 300), kScreen), QRect(200, 200, 300, 300));
    // Moved, not shrunk: 1600 - 300 = 1300 and 1000 - 300 = 700.
    EXPECT_EQ(keepOnScreen(QRect(1500, 900, 300, 300), kScreen), QRect(1300, 700, 300, 300));
}

TEST(WindowPlacementTest, SeveralNewWindowsCascade) {
    const QRect anchor(100, 100, 400, 700);
    std::vector<QPoint> taken;
    for (int i = 0; i < 3; ++i) {
        const QRect placed = placeNewWindow(QSize(400, 300), anchor, kScreen, taken);
        EXPECT_EQ(placed.topLeft(), QPoint(100, 300) + QPoint(i, i) * WindowPlacer::kCascadeStep)
            << i;
        taken.push_back(placed.topLeft());
    }
    // At the screen's edge the cascade goes on from its corner, still on the screen.
    const std::vector<QPoint> corner = {QPoint(1000, 600)};
    // Fitted to the screen, this frame lands on the taken corner (1000, 600), where it already
    // touches the right and bottom edges, so a further step has no room.
    const QRect placed =
        placeNewWindow(QSize(600, 400), QRect(1400, 800, 200, 200), kScreen, corner);
    EXPECT_EQ(placed.topLeft(), QPoint(0, 0));
}

// The placer on real widgets: a window shown the first time goes over the anchor and stays on
// the screen; one shown again keeps its place; pop-ups are left alone.
TEST(WindowPlacementTest, WindowsShownTheFirstTimeArePlacedOverTheAnchor) {
    appkittest::app();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    main.setGeometry(screen.left() + 10, screen.top() + 10, 200, 300);
    main.show();
    appkittest::settle();
    // Created once main is shown and settled, so main keeps the geometry it was given.
    WindowPlacer placer([&main] { return &main; });

    QWidget first;
    first.resize(100, 100);
    first.show();
    appkittest::settle();
    // The slack allows for centres rounded to whole pixels.
    EXPECT_LE(std::abs(first.frameGeometry().center().x() - main.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(first.frameGeometry().center().y() - main.frameGeometry().center().y()), 2);

    // The same size as the first window, so it would be centred on the same corner and has to move
    // one step on.
    QWidget second;
    second.resize(100, 100);
    second.show();
    appkittest::settle();
    EXPECT_EQ(second.frameGeometry().topLeft(),
              first.frameGeometry().topLeft() +
                  QPoint(WindowPlacer::kCascadeStep, WindowPlacer::kCascadeStep));

    QWidget offScreen;
    offScreen.resize(150, 150);
    // Leaves about 20 pixels for a window 150 wide and high, so it must be pulled back.
    offScreen.move(screen.right() - 20, screen.bottom() - 20);
    offScreen.show();
    appkittest::settle();
    EXPECT_TRUE(screen.contains(offScreen.frameGeometry()));

    first.hide();
    first.move(screen.left() + 300, screen.top() + 200);
    first.show();
    appkittest::settle();
    EXPECT_EQ(first.pos(), QPoint(screen.left() + 300, screen.top() + 200));

    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    const QPoint at(screen.left() + 5, screen.top() + 5);
    menu.popup(at);
    appkittest::settle();
    EXPECT_EQ(menu.pos(), at);
    menu.close();
}

} // namespace
