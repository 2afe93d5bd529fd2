/*
 * Checks a mask laid over a content widget: where its spinner sits, how it shows and hides with
 * and without animation, and that it takes the clicks meant for what lies below. Tests that build
 * widgets call appkittest::app() first, since a QWidget needs a running QApplication. A hide
 * completes later than its call, so the tests turn the event loop with settle() or runUntil()
 * before they check the final state.
 */
#include "platform/appkit/ProgressSpinner.h"
#include "platform/appkit/VXProgressMaskView.h"
#include "platform/appkit/tests/AppkitTestApp.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::appkit::VXProgressMaskView;

TEST(ProgressMaskTest, TheSpinnerSitsInTheMiddle) {
    EXPECT_EQ(VXProgressMaskView::spinnerFrame(QSize(300, 200)), QRect(125, 75, 50, 50));
    // An odd pixel is dropped: (301 - 50) / 2 = 125 and (201 - 50) / 2 = 75 in whole numbers.
    EXPECT_EQ(VXProgressMaskView::spinnerFrame(QSize(301, 201)), QRect(125, 75, 50, 50));

    appkittest::app();
    QWidget content;
    content.resize(300, 200);
    VXProgressMaskView mask(&content);
    EXPECT_EQ(mask.geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(mask.progressIndicator()->geometry(), QRect(125, 75, 50, 50));
    content.show();
    mask.showAnimated(false);
    // Only the mask grows here, not the content: the spinner must follow to (500 - 50) / 2 = 225
    // and (400 - 50) / 2 = 175.
    mask.resize(500, 400);
    EXPECT_EQ(mask.progressIndicator()->geometry(), QRect(225, 175, 50, 50));
}

TEST(ProgressMaskTest, ShowingAndHidingWithoutAnimation) {
    appkittest::app();
    QWidget content;
    content.resize(300, 200);
    content.show();
    VXProgressMaskView mask(&content);
    EXPECT_TRUE(mask.isHidden());

    mask.showAnimated(false);
    mask.showAnimated(false);
    EXPECT_TRUE(mask.isVisible());
    EXPECT_DOUBLE_EQ(mask.alphaValue(), 1.0);
    EXPECT_TRUE(mask.progressIndicator()->isAnimating());

    mask.hideAnimated(false);
    EXPECT_DOUBLE_EQ(mask.alphaValue(), 0.0);
    // Hidden on the next turn of the main loop, not at once.
    EXPECT_TRUE(mask.isVisible());
    appkittest::settle();
    EXPECT_TRUE(mask.isHidden());
    EXPECT_TRUE(mask.progressIndicator()->isAnimating());
}

TEST(ProgressMaskTest, AShowAfterAHideKeepsTheMask) {
    appkittest::app();
    QWidget content;
    content.resize(300, 200);
    content.show();
    VXProgressMaskView mask(&content);
    mask.showAnimated(false);
    mask.hideAnimated(false);
    // The event loop has not turned since the hide, so its delayed part is still to come and must
    // not hide the mask that is shown again here.
    mask.showAnimated(true);
    ASSERT_TRUE(appkittest::runUntil([&] { return mask.alphaValue() >= 1.0; }));
    appkittest::settle();
    EXPECT_TRUE(mask.isVisible());
}

TEST(ProgressMaskTest, AnAnimatedHideFadesOutThenHides) {
    appkittest::app();
    QWidget content;
    content.resize(300, 200);
    content.show();
    VXProgressMaskView mask(&content);
    mask.showAnimated(false);
    mask.hideAnimated(true);
    ASSERT_TRUE(appkittest::runUntil([&] { return mask.isHidden(); }));
    EXPECT_DOUBLE_EQ(mask.alphaValue(), 0.0);
}

TEST(ProgressMaskTest, ClicksStopAtTheMask) {
    appkittest::app();
    QWidget content;
    content.resize(300, 200);
    QPushButton button(&content);
    button.setGeometry(100, 80, 100, 40);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    content.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(clicks, 1);

    // Created after the button, so it is stacked above it among the content's children.
    VXProgressMaskView mask(&content);
    mask.showAnimated(false);
    // The point is the middle of the button, which starts at (100, 80) and measures 100 by 40.
    QWidget* hit = content.childAt(QPoint(150, 100));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, &mask);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&content, QPoint(150, 100)));
    EXPECT_EQ(clicks, 1);
}

} // namespace
