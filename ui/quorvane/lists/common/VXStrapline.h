#pragma once

#include "ui/quorvane/lists/common/VXStraplineItem.h"

#include <QColor>
#include <QFont>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace lists {

class TextMeasurer;
class VXStrapline;

// Text alignments of a strapline, numbered as the platform's: left is 0.
enum class VXTextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// How a strapline's texts are drawn. Without a colour, texts and tinted pictures take the
// painter's pen colour; without an alignment the strapline is laid out from the left;
// natural alignment follows the user's language.
struct VXStraplineAttributes {
    QFont font;
    std::optional<QColor> color;
    std::optional<VXTextAlignment> alignment;
};

// Asked before each picture is drawn; the default draws every picture.
class VXStraplineDelegate {
public:
    virtual ~VXStraplineDelegate() = default;
    // false skips the item's picture.
    [[nodiscard]] virtual bool straplineShouldDrawImage(const VXStrapline& strapline,
                                                        const QImage& image,
                                                        const VXStraplineItem& item,
                                                        const QRectF& rect);

protected:
    VXStraplineDelegate() = default;
    VXStraplineDelegate(const VXStraplineDelegate&) = default;
    VXStraplineDelegate& operator=(const VXStraplineDelegate&) = default;
};

// Where one visible item goes: its picture's rectangle (empty without a picture) and the
// rectangle its text is drawn in.
struct VXStraplinePlacement {
    std::size_t index = 0;
    QRectF imageRect;
    QRectF textRect;
};

// The one-line status row under a name in the lists: items in display order, fitted into a
// width by leaving out the least important ones. A strapline is made, filled and drawn for
// every row at every redraw; nothing of it is kept between drawings.
class VXStrapline {
public:
    VXStrapline() = default;

    std::vector<VXStraplineItem> items;
    // Not owned; cleared by its owner before it goes.
    VXStraplineDelegate* delegate = nullptr;
    int minItemWidth = 0;
    int minItemSpacing = 10;
    // 0: no limit.
    int maxVisibleItems = 0;

    // Sets every item's calculatedWidth: the picture's width (whole points, 4 more when the
    // item has text) plus the text's width, truncated, and at least minItemWidth.
    void calculateWidthsWithAttributes(const VXStraplineAttributes& attributes,
                                       const TextMeasurer& measurer);
    // The sum of calculatedWidth over the visible items.
    [[nodiscard]] int totalWidthOfVisibleItems() const;

    // Measures the items and decides which are visible in the width: when they do not all
    // fit, the least important give way first (equal importance: the earlier first), then
    // those that gave way are tried again, the most important first. Nothing for no items or
    // a width of 0 or less.
    void layoutInWidth(double width, const VXStraplineAttributes& attributes,
                       const TextMeasurer& measurer);
    // Lays out in the frame and tells where each visible item goes, in strapline order.
    [[nodiscard]] std::vector<VXStraplinePlacement>
    placementsInFrame(const QRectF& frame, const VXStraplineAttributes& attributes,
                      const TextMeasurer& measurer);
    // Lays out and draws the visible items in the frame; returns 0.
    double drawWithFrame(QPainter& painter, const QRectF& frame,
                         const VXStraplineAttributes& attributes);
    double drawWithFrame(QPainter& painter, const QRectF& frame,
                         const VXStraplineAttributes& attributes, const TextMeasurer& measurer);
};

// Whether the attributes lay a strapline out from the right end.
[[nodiscard]] bool isRightAligned(const VXStraplineAttributes& attributes);

} // namespace lists
