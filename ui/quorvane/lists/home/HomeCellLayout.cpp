/*
 * Computes where a row's picture, text lines and right-hand icon stand from the row's frame,
 * without drawing anything.
 */
#include "ui/quorvane/lists/home/HomeCellLayout.h"

#include <algorithm>

namespace lists {

namespace {

constexpr double kVerticalInset = 5.0;
constexpr double kTextGap = 6.0;
constexpr double kFirstLineHeight = 20.0;
constexpr double kSecondLineTop = 25.0;
constexpr double kLightSide = 22.0;
constexpr double kLightFromRight = 28.0;

} // namespace

TwoLineCellGeometry layoutTwoLineCell(const QRectF& frame, const QSizeF& imageSize,
                                      bool hasSecondLine, double textRightInset) {
    const QRectF inner = frame.adjusted(0, kVerticalInset, 0, -kVerticalInset);
    const double square = inner.height();
    TwoLineCellGeometry geometry;
    // In a row at 0, 0 that is 300 wide and 65 high, the square's side is 55: a 52-point picture
    // starts at 1.5, 6.5, and the text at 61.
    geometry.image = QRectF(inner.left() + (square - imageSize.width()) / 2.0,
                            inner.top() + (square - imageSize.height()) / 2.0, imageSize.width(),
                            imageSize.height());
    const double textLeft = inner.left() + square + kTextGap;
    // With an inset of 10 that row's text is 300 - 10 - 61 = 229 wide; a row too narrow gets 0,
    // not a negative width.
    const double textWidth = std::max(0.0, inner.right() - textRightInset - textLeft);
    if (hasSecondLine) {
        geometry.firstLine = QRectF(textLeft, inner.top(), textWidth, kFirstLineHeight);
        geometry.secondLine = QRectF(textLeft, inner.top() + kSecondLineTop, textWidth,
                                     std::max(0.0, inner.bottom() - inner.top() - kSecondLineTop));
    } else {
        // A lone line is centred: in the same row its top is 5 + (55 - 20) / 2 = 22.5.
        geometry.firstLine =
            QRectF(textLeft, inner.top() + (inner.height() - kFirstLineHeight) / 2.0, textWidth,
                   kFirstLineHeight);
    }
    return geometry;
}

QRectF stateLightRect(const QRectF& frame) {
    return QRectF(frame.right() - kLightFromRight,
                  frame.top() + (frame.height() - kLightSide) / 2.0, kLightSide, kLightSide);
}

double serviceTextRightInset() {
    return kLightFromRight + kTextGap;
}

} // namespace lists
