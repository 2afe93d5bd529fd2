#pragma once

#include <QRectF>
#include <QSizeF>

namespace lists {

// Where the parts of a two-line row stand: the picture in a square at the left, the bold
// first line and the second line in a text column beside it, and (for account rows) the
// state light at the right. Shared by the home list's rows and the friend-request rows.
struct TwoLineCellGeometry {
    QRectF image;
    QRectF firstLine;
    // Empty when the row has no second line.
    QRectF secondLine;
};

// textRightInset: the room kept free at the right of the text column.
[[nodiscard]] TwoLineCellGeometry layoutTwoLineCell(const QRectF& frame, const QSizeF& imageSize,
                                                    bool hasSecondLine, double textRightInset);

// The 22 x 22 state light of an account row, and the location row's accessory icon: its left
// edge 28 points before the row's right edge, centred vertically.
[[nodiscard]] QRectF stateLightRect(const QRectF& frame);

// The room an account row keeps at the right of its text: up to 6 points before the light.
[[nodiscard]] double serviceTextRightInset();

} // namespace lists
