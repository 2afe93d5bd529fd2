#pragma once

class QColor;
class QFont;
class QPainter;
class QRectF;
class QString;

namespace lists {

// One line of a row's text at the top of its rectangle, as plain text in the given font and
// colour, cut at the end when it does not fit. Nothing is drawn in a rectangle without width.
void drawElidedLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    const QColor& colour);

} // namespace lists
