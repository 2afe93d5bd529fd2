/*
 * Checks how a strapline measures its items, chooses which of them to show in a given width, and
 * places the shown ones in a frame. Texts spell their own widths through the number measurer, so
 * expected positions can be worked out by hand without fonts. The width tests call the measuring
 * step directly, the fit tests run the layout and read the visibility, and the placement tests ask
 * for rectangles, which covers all of these steps at once.
 */
#include "ui/quorvane/lists/common/tests/StraplineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lists::VXStrapline;
using lists::VXStraplineAttributes;
using lists::VXStraplineItem;
using lists::VXTextAlignment;
using qvtest::picture;
using qvtest::wide;

const qvtest::NumberTextMeasurer measurer;

TEST(StraplineWidths, PictureTextGapTruncationAndMinimum) {
    VXStrapline strapline;
    strapline.items = {
        VXStraplineItem({}, picture(12, 12), 0),                           // picture only
        VXStraplineItem(QStringLiteral("30"), picture(12, 12), 0),         // picture, gap, text
        VXStraplineItem(QStringLiteral("12.7"), {}, 0),                    // text only, truncated
        VXStraplineItem(QStringLiteral("10.6"), picture(11.5, 8, 2.0), 0), // 11 + 4 + 10.6
        VXStraplineItem(QStringLiteral("5"), picture(0, 0), 0),            // empty picture
    };
    // The gap of 4 counts only between a picture and a text: 12 + 4 + 30 = 46, but 12 for the
    // picture alone and 5 beside an empty picture. The fourth picture is 11.5 points wide and is
    // cut to 11 before the sum is cut, 25.6 to 25; adding first would give 26.
    strapline.calculateWidthsWithAttributes({}, measurer);
    std::vector<int> widths;
    for (const VXStraplineItem& item : strapline.items) {
        widths.push_back(item.calculatedWidth);
    }
    EXPECT_EQ(widths, (std::vector<int>{12, 46, 12, 25, 5}));

    // The minimum lifts 12 to 20 and leaves 46 alone. It takes effect when the widths are
    // calculated again.
    strapline.minItemWidth = 20;
    strapline.calculateWidthsWithAttributes({}, measurer);
    EXPECT_EQ(strapline.items[0].calculatedWidth, 20);
    EXPECT_EQ(strapline.items[1].calculatedWidth, 46);

    strapline.items[0].setCalculatedVisibility();
    strapline.items[1].setCalculatedVisibility();
    strapline.items[2].setCalculatedVisibility(false);
    // 20 + 46 = 66: the spacing between items is not part of this sum, and hidden items are left
    // out.
    EXPECT_EQ(strapline.totalWidthOfVisibleItems(), 66);
}

struct FitCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Widths, importances and visible run in parallel, one entry for each item in strapline order.
    std::vector<int> widths;
    std::vector<int> importances;
    double width;
    // 0 means no limit.
    int maxVisibleItems;
    std::vector<bool> visible;
};

class StraplineFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(StraplineFit, HidesTheLeastImportantThenRefills) {
    const FitCase& c = GetParam();
    VXStrapline strapline;
    strapline.maxVisibleItems = c.maxVisibleItems;
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
        strapline.items.push_back(wide(c.widths[i], c.importances[i]));
    }
    // The layout measures the items itself, so no separate width calculation is needed before it.
    strapline.layoutInWidth(c.width, {}, measurer);
    EXPECT_EQ(qvtest::visibility(strapline), c.visible);
}

// Spacing of 10 counts between shown items: 40 + 30 + 50 needs 140, which just fits 140. In a
// width of 100 the item of importance 0 goes, leaving 40 + 10 + 50 = 100. In the last case 5, 50
// and 60 give way in turn until 40 is left; in the refill 60 and 50 are still too wide, but 5
// makes 55 and returns.
INSTANTIATE_TEST_SUITE_P(
    Cases, StraplineFit,
    ::testing::Values(
        FitCase{"AllFit", {40, 30, 50}, {0, 0, 0}, 150, 0, {true, true, true}},
        FitCase{"ExactFit", {40, 30, 50}, {0, 0, 0}, 140, 0, {true, true, true}},
        FitCase{
            "LeastImportantGoesFirst", {40, 30, 50}, {400, 0, 200}, 100, 0, {true, false, true}},
        // 80 then 10 give way; 80 is tried again and does not fit.
        FitCase{"RefillTooWide", {80, 10, 60}, {100, 150, 500}, 70, 0, {false, false, true}},
        // 20 then 90 give way; 20 comes back: 0 + 50 + 10 + 20 = 80.
        FitCase{"RefillFits", {20, 90, 50}, {100, 150, 500}, 80, 0, {true, false, true}},
        // Equal importance: the earlier item gives way first.
        FitCase{"EqualImportanceKeepsOrder", {30, 30, 30}, {5, 5, 5}, 70, 0, {false, true, true}},
        FitCase{"NothingFits", {90, 80}, {1, 2}, 50, 0, {false, false}},
        FitCase{"LimitHidesEvenWhenWide", {10, 10, 10}, {3, 1, 2}, 500, 2, {true, false, true}},
        // The limit stops the refill: 10 would fit again but two are already shown.
        FitCase{"LimitStopsRefill",
                {10, 100, 20, 30},
                {1, 2, 3, 4},
                100,
                2,
                {false, false, true, true}},
        FitCase{"RefillSkipsTooWideTakesSmaller",
                {5, 50, 60, 40},
                {1, 2, 3, 4},
                60,
                0,
                {true, false, false, true}}),
    [](const ::testing::TestParamInfo<FitCase>& fit) { return std::string(fit.param.name); });

TEST(StraplineFit, NoItemsOrNoWidthLeaveEverythingAsItWas) {
    VXStrapline strapline;
    strapline.items = {wide(40), wide(30)};
    strapline.layoutInWidth(0, {}, measurer);
    EXPECT_EQ(qvtest::visibility(strapline), (std::vector<bool>{false, false}));
    // New items are hidden anyway, so the visibility alone would not tell an early return from a
    // layout that hid both. The width still at 0 shows that nothing was measured.
    EXPECT_EQ(strapline.items[0].calculatedWidth, 0);
    EXPECT_TRUE(strapline.placementsInFrame(QRectF(0, 0, -5, 20), {}, measurer).empty());
    VXStrapline empty;
    EXPECT_TRUE(empty.placementsInFrame(QRectF(0, 0, 100, 20), {}, measurer).empty());
}

// An item without a picture still gets an image rectangle at its left edge, so these values give
// the position of text-only items too.
std::vector<double> imageXs(const std::vector<lists::VXStraplinePlacement>& placements) {
    std::vector<double> xs;
    for (const auto& placement : placements) {
        xs.push_back(placement.imageRect.x());
    }
    return xs;
}

TEST(StraplinePlacement, LeftToRightWithPictureAndTextRectangles) {
    VXStrapline strapline;
    strapline.items = {VXStraplineItem(QStringLiteral("28"), picture(8, 8), 0), wide(30),
                       VXStraplineItem({}, picture(50, 6), 0)};
    strapline.items[2].imageOffsetY = 3;
    // The row is 21 high to show the rounding: (21 - 8) / 2 = 6.5 becomes 6 and (21 - 6) / 2 = 7.5
    // becomes 7.
    const auto placements = strapline.placementsInFrame(QRectF(5, 100, 150, 21), {}, measurer);
    ASSERT_EQ(placements.size(), 3U);
    // Widths 40, 30 and 50 with spacing 10.
    EXPECT_EQ(imageXs(placements), (std::vector<double>{5, 55, 95}));
    // The picture is centred on whole points, raised by 2 and moved by its own offset.
    EXPECT_EQ(placements[0].imageRect, QRectF(5, 100 + 6 - 2, 8, 8));
    EXPECT_EQ(placements[2].imageRect, QRectF(95, 100 + 7 + 3 - 2, 50, 6));
    // Text right of the picture and the gap, as wide as what is left of the row.
    EXPECT_EQ(placements[0].textRect, QRectF(5 + 8 + 4, 100, 150, 21));
    // The text keeps the gap of 4 even without a picture. The width loses the first item and the
    // spacing, but not that gap.
    EXPECT_EQ(placements[1].textRect, QRectF(55 + 4, 100, 150 - 40 - 10, 21));
}

// The frame ends at 5 + 300 = 305, so the last item starts at 305 - 50 = 255, the one before it at
// 255 - 10 - 30 = 215 and the first at 215 - 10 - 40 = 165.
TEST(StraplinePlacement, RightAlignedItemsGoToTheFarEnd) {
    VXStrapline strapline;
    strapline.items = {wide(40), wide(30), wide(50)};
    strapline.items[2].rightAlign = true;
    auto placements = strapline.placementsInFrame(QRectF(5, 0, 300, 20), {}, measurer);
    EXPECT_EQ(imageXs(placements), (std::vector<double>{5, 55, 255}));

    // From the middle item on, both sit at the end.
    strapline.items[1].rightAlign = true;
    placements = strapline.placementsInFrame(QRectF(5, 0, 300, 20), {}, measurer);
    EXPECT_EQ(imageXs(placements), (std::vector<double>{5, 215, 255}));

    // A right-aligned item that is drawn first still goes to the end.
    strapline.items[0].rightAlign = true;
    strapline.items[1].rightAlign = false;
    strapline.items[2].rightAlign = false;
    placements = strapline.placementsInFrame(QRectF(5, 0, 300, 20), {}, measurer);
    EXPECT_EQ(imageXs(placements), (std::vector<double>{165, 215, 255}));
}

TEST(StraplinePlacement, HiddenItemsTakeNoPlaceAndKeepStraplineOrder) {
    VXStrapline strapline;
    strapline.items = {wide(40, 400), wide(30, 0), wide(50, 200)};
    const auto placements = strapline.placementsInFrame(QRectF(0, 0, 100, 20), {}, measurer);
    ASSERT_EQ(placements.size(), 2U);
    EXPECT_EQ(placements[0].index, 0U);
    // The index refers to the strapline's own items, not to the shown ones, so it skips the hidden
    // item 1.
    EXPECT_EQ(placements[1].index, 2U);
    EXPECT_EQ(imageXs(placements), (std::vector<double>{0, 50}));
}

// The frame ends at 205, and the row is mirrored: the first picture covers 197 to 205 and its text
// ends at 193. The second item starts 50 further left, at 155, and its text ends at 151 because
// the gap is kept without a picture.
TEST(StraplinePlacement, RightAlignmentDrawsFromTheRightEnd) {
    VXStrapline strapline;
    strapline.items = {VXStraplineItem(QStringLiteral("28"), picture(8, 8), 0), wide(30)};
    VXStraplineAttributes attributes;
    attributes.alignment = VXTextAlignment::Right;
    const auto placements =
        strapline.placementsInFrame(QRectF(5, 0, 200, 20), attributes, measurer);
    ASSERT_EQ(placements.size(), 2U);
    // The first item's picture ends at the right edge, its text ends beside the picture.
    EXPECT_EQ(placements[0].imageRect.right(), 205);
    EXPECT_EQ(placements[0].textRect, QRectF(5, 0, 200 - 8 - 4, 20));
    // The second item's text ends where the first item and the spacing begin.
    EXPECT_EQ(placements[1].textRect, QRectF(5, 0, 200 - 40 - 10 - 4, 20));

    attributes.alignment = VXTextAlignment::Center;
    // Only Right turns the row around; centred and default attributes are laid out from the left.
    EXPECT_FALSE(lists::isRightAligned(attributes));
    EXPECT_FALSE(lists::isRightAligned({}));
}

// The result is 1, -1 or 0, so sorting by it puts the least important items first, which is the
// order in which they give way.
TEST(StraplineItems, CompareImportanceAscending) {
    EXPECT_EQ(wide(1, 400).compareImportance(wide(1, 0)), 1);
    EXPECT_EQ(wide(1, 0).compareImportance(wide(1, 400)), -1);
    EXPECT_EQ(wide(1, 150).compareImportance(wide(1, 150)), 0);
    const VXStraplineItem fresh;
    EXPECT_TRUE(fresh.colorizeImage);
    EXPECT_EQ(fresh.importance, 0);
    const VXStrapline strapline;
    // The fit and placement cases above leave the spacing at this default, so their numbers depend
    // on it.
    EXPECT_EQ(strapline.minItemSpacing, 10);
    EXPECT_EQ(strapline.maxVisibleItems, 0);
    EXPECT_EQ(strapline.minItemWidth, 0);
}

} // namespace
