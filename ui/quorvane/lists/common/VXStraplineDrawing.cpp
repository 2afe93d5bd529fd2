/*
 * Paints a strapline in two steps: placementsInFrame() settles visibility and rectangles, then
 * each placement's picture and text are drawn with one colour and font. The overload without a
 * measurer supplies the shared font-based one, so both take the same path. The caller's painter
 * state is restored afterwards, and the delegate is consulted only once the layout is fixed.
 */
#include "ui/common/ImageUtilities.h"
#include "ui/quorvane/lists/common/TextMeasurer.h"
#include "ui/quorvane/lists/common/VXStrapline.h"

#include <QPainter>

namespace lists {

double VXStrapline::drawWithFrame(QPainter& painter, const QRectF& frame,
                                  const VXStraplineAttributes& attributes) {
    return drawWithFrame(painter, frame, attributes, FontTextMeasurer::shared());
}

double VXStrapline::drawWithFrame(QPainter& painter, const QRectF& frame,
                                  const VXStraplineAttributes& attributes,
                                  const TextMeasurer& measurer) {
    const std::vector<VXStraplinePlacement> placements =
        placementsInFrame(frame, attributes, measurer);
    if (placements.empty()) {
        return 0.0;
    }
    painter.save();
    const QColor color = attributes.color.value_or(painter.pen().color());
    painter.setPen(color);
    painter.setFont(attributes.font);
    // A caller's translucency or blend mode does not reach the strapline; the outer save() and
    // restore() give both back.
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Texts are cut at their rectangle, never wrapped onto a second line.
    const int textFlags = Qt::TextSingleLine | Qt::AlignTop |
                          (isRightAligned(attributes) ? Qt::AlignRight : Qt::AlignLeft);
    for (const VXStraplinePlacement& placement : placements) {
        const VXStraplineItem& item = items[placement.index];
        if (!item.image.isNull()) {
            // A refusal leaves the picture's space empty, since the rectangles are already
            // computed.
            const bool draw =
                delegate == nullptr ||
                delegate->straplineShouldDrawImage(*this, item.image, item, placement.imageRect);
            if (draw) {
                const QImage image =
                    item.colorizeImage
                        ? ui::ImageUtilities::imageWithOverlayColor(item.image, color)
                        : item.image;
                painter.drawImage(placement.imageRect, image);
            }
        }
        if (!item.text.isEmpty() && placement.textRect.width() > 0) {
            // The inner save() and restore() confine the clip to one text; without them each
            // intersection would also cut the items drawn next.
            painter.save();
            painter.setClipRect(placement.textRect, Qt::IntersectClip);
            painter.drawText(placement.textRect, textFlags, item.text);
            painter.restore();
        }
    }
    painter.restore();
    return 0.0;
}

} // namespace lists
