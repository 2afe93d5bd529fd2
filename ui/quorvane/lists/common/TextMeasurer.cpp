/*
 * Measures text by the advance width of the font's metrics and offers one stateless measurer,
 * built at first use, for sharing.
 */
#include "ui/quorvane/lists/common/TextMeasurer.h"

#include <QFontMetricsF>

namespace lists {

double FontTextMeasurer::widthOfText(const QString& text, const QFont& font) const {
    if (text.isEmpty()) {
        return 0.0;
    }
    return QFontMetricsF(font).horizontalAdvance(text);
}

const FontTextMeasurer& FontTextMeasurer::shared() {
    static const FontTextMeasurer measurer;
    return measurer;
}

} // namespace lists
