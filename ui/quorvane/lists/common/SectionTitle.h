#pragma once

class QPainter;
class QString;
class QStyleOptionViewItem;

namespace lists {

// A section's title reads as a group heading over its rows: small, bold and in the secondary
// text colour, set in from the left, cut at the end when it does not fit. The same in every
// list.
void drawSectionTitle(QPainter& painter, const QStyleOptionViewItem& option, const QString& title);

} // namespace lists
