/*
 * Fits a strapline's items into a width and computes where the visible ones go.
 * placementsInFrame() runs layoutInWidth(), which measures every item, marks all visible and then
 * hides and re-shows some until widths plus spacing fit. The results stay in the items' calculated
 * fields, from which the rectangles are then worked out. Placement walks the items in their own
 * order; importance only chooses which to hide. In right-aligned layout the same walk runs from
 * the right edge.
 */
#include "ui/quorvane/lists/common/VXStrapline.h"

#include "ui/common/VXFrameworkFunctions.h"
#include "ui/quorvane/lists/common/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lists {
namespace {

// The 4-point gap between an item's picture and its text.
constexpr int kImageTextGap = 4;
// Pictures sit 2 points above the centre line, level with the text's x-height.
constexpr int kImageRaise = 2;

// Sizes are in points, not pixels: a 20-pixel picture with a device pixel ratio of 2 counts as 10
// wide.
QSizeF imageSize(const QImage& image) {
    return image.isNull() ? QSizeF(0, 0) : image.deviceIndependentSize();
}

// Visible count, spacing and width while items are hidden and shown again.
struct Fit {
    int visible = 0;
    int spacing = 0;
    int total = 0;
};

} // namespace

bool VXStraplineDelegate::straplineShouldDrawImage(const VXStrapline& /*strapline*/,
                                                   const QImage& /*image*/,
                                                   const VXStraplineItem& /*item*/,
                                                   const QRectF& /*rect*/) {
    return true;
}

bool isRightAligned(const VXStraplineAttributes& attributes) {
    if (!attributes.alignment.has_value()) {
        return false;
    }
    if (*attributes.alignment == VXTextAlignment::Natural) {
        return ui::VXIsRightToLeftLanguage();
    }
    // Center and Justified give false here and are laid out from the left.
    return *attributes.alignment == VXTextAlignment::Right;
}

void VXStrapline::calculateWidthsWithAttributes(const VXStraplineAttributes& attributes,
                                                const TextMeasurer& measurer) {
    for (VXStraplineItem& item : items) {
        double imagePart = 0.0;
        const double imageWidth = imageSize(item.image).width();
        if (imageWidth > 0.0) {
            imagePart = std::trunc(imageWidth) + (item.text.isEmpty() ? 0 : kImageTextGap);
        }
        const double textPart =
            item.text.isEmpty() ? 0.0 : measurer.widthOfText(item.text, attributes.font);
        // Truncated after adding: a 10-point picture with 25.6 points of text gives 10 + 4 + 25.6
        // = 39.6, so 39, or 50 if minItemWidth is 50.
        item.calculatedWidth =
            std::max(static_cast<int>(std::trunc(imagePart + textPart)), minItemWidth);
    }
}

int VXStrapline::totalWidthOfVisibleItems() const {
    int total = 0;
    for (const VXStraplineItem& item : items) {
        if (item.calculatedVisibility) {
            total += item.calculatedWidth;
        }
    }
    return total;
}

void VXStrapline::layoutInWidth(double width, const VXStraplineAttributes& attributes,
                                const TextMeasurer& measurer) {
    if (items.empty() || width <= 0.0) {
        // The items keep the widths and visibility of an earlier layout here, so
        // placementsInFrame() tests the same condition before relying on them.
        return;
    }
    calculateWidthsWithAttributes(attributes, measurer);
    for (VXStraplineItem& item : items) {
        item.setCalculatedVisibility();
    }
    Fit fit;
    fit.visible = static_cast<int>(items.size());
    fit.spacing = (fit.visible - 1) * minItemSpacing;
    fit.total = totalWidthOfVisibleItems();
    const auto overLimit = [this, &fit] {
        return maxVisibleItems != 0 && fit.visible > maxVisibleItems;
    };
    if (fit.spacing + fit.total <= width && !overLimit()) {
        return;
    }

    // Least important first; items of equal importance keep their strapline order.
    std::vector<std::size_t> order(items.size());
    // Indices are sorted instead of the items, whose own order is the display order.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return items[a].compareImportance(items[b]) < 0;
    });

    // With width 80, spacing 10 and widths 15, 60 and 50 in rising importance, 145 is needed.
    // Hiding the first leaves 120, hiding the second leaves 50 and stops; the pass below then
    // brings the first back, since 50 + 10 + 15 = 75 fits.
    std::size_t lastHidden = 0;
    for (std::size_t position = 0; position < order.size(); ++position) {
        VXStraplineItem& item = items[order[position]];
        item.setCalculatedVisibility(false);
        fit.visible -= 1;
        fit.total -= item.calculatedWidth;
        // Once everything is hidden, spacing stands one gap below zero, -10 by default. The
        // re-show test below then adds up to the item's width alone, as a lone item needs no gap.
        fit.spacing -= minItemSpacing;
        lastHidden = position;
        if (fit.spacing + fit.total <= width && !overLimit()) {
            break;
        }
    }

    // Smaller items hidden on the way may fit into what is left; the last one hidden does not.
    for (std::size_t position = lastHidden; position-- > 0;) {
        if (maxVisibleItems != 0 && fit.visible >= maxVisibleItems) {
            break;
        }
        VXStraplineItem& item = items[order[position]];
        if (width >= fit.spacing + fit.total + minItemSpacing + item.calculatedWidth) {
            item.setCalculatedVisibility();
            fit.visible += 1;
            fit.spacing += minItemSpacing;
            fit.total += item.calculatedWidth;
        }
    }
}

std::vector<VXStraplinePlacement>
VXStrapline::placementsInFrame(const QRectF& frame, const VXStraplineAttributes& attributes,
                               const TextMeasurer& measurer) {
    std::vector<VXStraplinePlacement> placements;
    const double width = frame.width();
    if (items.empty() || width <= 0.0) {
        return placements;
    }
    layoutInWidth(width, attributes, measurer);

    const bool rightToLeft = isRightAligned(attributes);
    const int visible =
        static_cast<int>(std::count_if(items.begin(), items.end(), [](const VXStraplineItem& item) {
            return item.calculatedVisibility;
        }));
    const int total = totalWidthOfVisibleItems();
    const int spacing = (visible - 1) * minItemSpacing;
    // The free width goes in front of the first right-aligned item: width 100 with items of 30 and
    // 20 and spacing 10 leaves 40, so a right-aligned second item starts at 30 + 10 + 40 = 80 and
    // ends at 100.
    const double extra = std::trunc(width - total) - spacing;

    // Left to right, x advances past each item. Right to left, x stays at the frame's left edge
    // and remaining shrinks, so x + remaining is the next item's right edge.
    double x = frame.x();
    double remaining = width;
    bool first = true;
    bool pushedToEnd = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const VXStraplineItem& item = items[i];
        if (!item.calculatedVisibility) {
            continue;
        }
        double gap = minItemSpacing;
        // Later right-aligned items keep only the normal spacing, because the free width is used
        // up.
        if (item.rightAlign && !pushedToEnd) {
            pushedToEnd = true;
            gap += extra;
            // A right-aligned item that is drawn first still goes to the far end: it takes
            // the free width without the spacing that it has no neighbour to keep from.
            if (first) {
                remaining -= extra;
                if (!rightToLeft) {
                    x += extra;
                }
            }
        }
        if (!first) {
            remaining -= gap;
            if (!rightToLeft) {
                x += gap;
            }
        }
        first = false;

        const QSizeF size = imageSize(item.image);
        // A 10-point picture in a 20-point frame starts 5 - 2 = 3 below the frame's top; floor()
        // turns the 4.5 of an 11-point picture into 4.
        const double imageY = std::floor((frame.height() - size.height()) / 2) + frame.y() +
                              item.imageOffsetY - kImageRaise;
        VXStraplinePlacement placement;
        // Counts hidden items too, so that drawing can use it directly as an index into items.
        placement.index = i;
        if (!rightToLeft) {
            placement.imageRect = QRectF(QPointF(x, imageY), size);
            placement.textRect =
                QRectF(x + size.width() + kImageTextGap, frame.y(), remaining, frame.height());
        } else {
            placement.imageRect = QRectF(QPointF(x + remaining - size.width(), imageY), size);
            placement.textRect =
                QRectF(x, frame.y(), remaining - size.width() - kImageTextGap, frame.height());
        }
        placements.push_back(placement);

        remaining -= item.calculatedWidth;
        if (!rightToLeft) {
            x += item.calculatedWidth;
        }
    }
    return placements;
}

} // namespace lists
