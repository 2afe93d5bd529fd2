#pragma once

#include "ui/quorvane/lists/common/TextMeasurer.h"
#include "ui/quorvane/lists/common/VXStrapline.h"

#include <QImage>
#include <QRectF>

#include <ostream>
#include <vector>

// Rectangles in failures as numbers rather than bytes.
inline void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height()
         << ")";
}

namespace qvtest {

// Measures a text as the number it spells ("40" is 40 points wide, "12.7" 12.7), so that a
// test writes its items' widths as their texts.
class NumberTextMeasurer final : public lists::TextMeasurer {
public:
    [[nodiscard]] double widthOfText(const QString& text, const QFont& /*font*/) const override {
        return text.toDouble();
    }
};

// A transparent picture of the size in points.
inline QImage picture(double width, double height, double ratio = 1.0) {
    QImage image(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A text-only item exactly as wide as the number.
inline lists::VXStraplineItem wide(int width, int importance = 0) {
    return lists::VXStraplineItem(QString::number(width), {}, importance);
}

inline std::vector<bool> visibility(const lists::VXStrapline& strapline) {
    std::vector<bool> visible;
    for (const lists::VXStraplineItem& item : strapline.items) {
        visible.push_back(item.calculatedVisibility);
    }
    return visible;
}

} // namespace qvtest
