/*
 * Paints a section heading into a list row, taking the base font, the colours and the selected
 * state from the row's style option.
 */
#include "ui/quorvane/lists/common/SectionTitle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace lists {

namespace {

constexpr int kSectionTitlePixelSize = 11;
constexpr double kSectionTitleInset = 6.0;

} // namespace

void drawSectionTitle(QPainter& painter, const QStyleOptionViewItem& option, const QString& title) {
    // Both sides lose 6, so a row 200 wide leaves 188 for the title, and one of 12 or less draws
    // nothing.
    const QRectF rect = QRectF(option.rect).adjusted(kSectionTitleInset, 0, -kSectionTitleInset, 0);
    if (rect.isEmpty() || title.isEmpty()) {
        return;
    }
    QFont font = option.font;
    font.setPixelSize(kSectionTitlePixelSize);
    font.setBold(true);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Clip, font and pen are undone by restore(), so what is painted next is unaffected.
    painter.save();
    painter.setClipRect(option.rect);
    painter.setFont(font);
    painter.setPen(selected ? option.palette.color(QPalette::HighlightedText)
                            : option.palette.color(QPalette::PlaceholderText));
    // Always plain text.
    const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace lists
