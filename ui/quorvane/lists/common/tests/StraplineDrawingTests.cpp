/*
 * Draws straplines onto a small white canvas and checks single pixels, which tests layout, tinting
 * and the delegate's veto together. Two pictures without text make the positions predictable
 * without depending on fonts. Further cases check that a view claims and releases the delegate
 * pointer, how it derives its attributes, and that a rendered view gives the same pixels as
 * drawing directly.
 */
#include "tests/support/TestApplication.h"
#include "ui/quorvane/lists/common/VXStraplineView.h"
#include "ui/quorvane/lists/common/tests/StraplineTestSupport.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using lists::VXStrapline;

using lists::VXStraplineItem;

// An opaque square picture of one colour.
QImage square(int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The height of 20 equals the frame height used in draw(), and white differs from the pictures'
// colours.
QImage canvas() {
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

class RefusingDelegate final : public lists::VXStraplineDelegate {
public:
    bool straplineShouldDrawImage(const VXStrapline& /*strapline*/, const QImage& /*image*/,
                                  const VXStraplineItem& item, const QRectF& rect) override {
        // Recorded before answering, so refused pictures are listed too.
        asked.push_back(rect);
        return item.importance != 0;
    }
    std::vector<QRectF> asked;
};

class StraplineDrawingTest : public ::testing::Test {
protected:
    // The view tests construct widgets, which need a QApplication and not merely a
    // QGuiApplication.
    StraplineDrawingTest() { qvtest::testApplication<QApplication>(); }

    // Two pictures of 10 points, the first tinted, the second drawn as it is.
    static VXStrapline twoPictures() {
        VXStrapline strapline;
        // Without text no 4-point gap is added, so each item is exactly 10 wide; the importances
        // let RefusingDelegate tell the two apart.
        strapline.items = {VXStraplineItem({}, square(10, Qt::blue), 0),
                           VXStraplineItem({}, square(10, Qt::green), 1)};
        strapline.items[1].colorizeImage = false;
        return strapline;
    }

    static void draw(VXStrapline& strapline, QImage& target, double width = 200) {
        // The painter is local, so painting has ended before a test reads pixels from the target.
        QPainter painter(&target);
        lists::VXStraplineAttributes attributes;
        attributes.color = QColor(Qt::red);
        EXPECT_EQ(strapline.drawWithFrame(painter, QRectF(0, 0, width, 20), attributes,
                                          qvtest::NumberTextMeasurer()),
                  0.0);
    }
};

TEST_F(StraplineDrawingTest, PicturesTintedWithTheTextColourUnlessTold) {
    VXStrapline strapline = twoPictures();
    QImage target = canvas();
    draw(strapline, target);
    // Centred vertically and raised by 2: rows 3 to 12.
    EXPECT_EQ(target.pixelColor(5, 8), QColor(Qt::red));
    // With the default spacing of 10, the first picture covers columns 0 to 9, the gap 10 to 19
    // and the second picture 20 to 29.
    EXPECT_EQ(target.pixelColor(25, 8), QColor(Qt::green));
    EXPECT_EQ(target.pixelColor(15, 8), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(5, 14), QColor(Qt::white));
}

TEST_F(StraplineDrawingTest, DelegateMaySkipAPicture) {
    VXStrapline strapline = twoPictures();
    RefusingDelegate delegate;
    strapline.delegate = &delegate;
    QImage target = canvas();
    draw(strapline, target);
    // The second rectangle starts at 20 although the first picture is refused, because asking
    // happens after placement.
    EXPECT_EQ(delegate.asked, (std::vector<QRectF>{QRectF(0, 3, 10, 10), QRectF(20, 3, 10, 10)}));
    EXPECT_EQ(target.pixelColor(5, 8), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(25, 8), QColor(Qt::green));
}

TEST_F(StraplineDrawingTest, ZeroWidthDrawsNothing) {
    VXStrapline strapline = twoPictures();
    QImage target = canvas();
    // placementsInFrame() returns no placements for a width of 0, so drawing ends before the
    // painter is touched.
    draw(strapline, target, 0);
    EXPECT_EQ(target, canvas());
}

TEST_F(StraplineDrawingTest, ViewIsTheDelegateOfTheStraplineItShowsOnly) {
    auto first = std::make_shared<VXStrapline>();
    auto second = std::make_shared<VXStrapline>();
    {
        lists::VXStraplineView view;
        view.setStrapline(first);
        EXPECT_EQ(first->delegate, &view);
        view.setStrapline(second);
        EXPECT_EQ(first->delegate, nullptr);
        EXPECT_EQ(second->delegate, &view);
        view.setStrapline(nullptr);
        EXPECT_EQ(second->delegate, nullptr);
        // Shown again so that the destructor at the end of the block has a delegate to clear.
        view.setStrapline(first);
    }
    // The strapline outlived its view and no longer points at it.
    EXPECT_EQ(first->delegate, nullptr);
}

TEST_F(StraplineDrawingTest, ViewAttributesFollowHighlightAndAlignment) {
    lists::VXStraplineView view;
    // An unset colour and the default left alignment are both passed on as absent, which leaves
    // drawing to its own defaults.
    EXPECT_FALSE(view.textAttributes().color.has_value());
    EXPECT_FALSE(view.textAttributes().alignment.has_value());
    view.setHighlighted(true);
    view.setTextColor(QColor(Qt::darkGray));
    // Highlighted without a highlight colour: the text colour.
    EXPECT_EQ(view.textAttributes().color, QColor(Qt::darkGray));
    view.setHighlightedTextColor(QColor(Qt::white));
    EXPECT_EQ(view.textAttributes().color, QColor(Qt::white));
    view.setHighlighted(false);
    EXPECT_EQ(view.textAttributes().color, QColor(Qt::darkGray));
    view.setTextAlignment(lists::VXTextAlignment::Right);
    EXPECT_EQ(view.textAttributes().alignment, lists::VXTextAlignment::Right);
    EXPECT_EQ(view.textAttributes().font, view.font());
}

TEST_F(StraplineDrawingTest, ViewPaintsItsStrapline) {
    lists::VXStraplineView view;
    view.resize(200, 20);
    view.setTextColor(QColor(Qt::red));
    auto strapline = std::make_shared<VXStrapline>(twoPictures());
    view.setStrapline(strapline);
    QImage target = canvas();
    // Empty render flags keep the widget's window background off the canvas.
    view.render(&target, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(target.pixelColor(5, 8), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(25, 8), QColor(Qt::green));
}

} // namespace
