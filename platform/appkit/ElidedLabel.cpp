/*
 * Keeps the whole text in fullText_ and gives the base QLabel a version cut to the present width.
 * A new text, line limit or tool tip choice, and a resize, all end in elide(), which flattens line
 * breaks, cuts, and then replaces both the label's text and its tool tip. Text put in directly
 * with setText() is overwritten at the next such change.
 */
#include "platform/appkit/ElidedLabel.h"

#include "platform/appkit/PlainText.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace platform::appkit {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The layout alone decides the width: a cut text has a narrower hint than the whole one, and
    // following it would let one cut steer the next.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text, qsizetype keptEnd) {
    fullText_ = text;
    // A `keptEnd` of 9 for a text of 5 characters becomes 5 and a negative one 0, so elide() can
    // split the text without checking again.
    keptEnd_ = std::clamp<qsizetype>(keptEnd, 0, text.size());
    elide();
}

void ElidedLabel::setMaximumLines(int lines) {
    maximumLines_ = std::max(lines, 1);
    if (maximumLines_ > 1) {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    updateGeometry();
    elide();
}

void ElidedLabel::setToolTipWhenCut(bool shown) {
    toolTipWhenCut_ = shown;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, maximumLines_ == 1 ? QLabel::minimumSizeHint().height() : sizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    if (maximumLines_ == 1) {
        return QLabel::sizeHint();
    }
    const QMargins margins = contentsMargins();
    return {QLabel::sizeHint().width(),
            fontMetrics().lineSpacing() * maximumLines_ + margins.top() + margins.bottom()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

QString ElidedLabel::elidedLines(const QString& text) const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    if (maximumLines_ == 1) {
        return metrics.elidedText(text, Qt::ElideRight, width);
    }
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With a limit of 3 this holds once two lines are stored. The third takes everything from
        // its start, not just what the layout put on it, so that elidedText() sees the overflow.
        if (lines.size() + 1 == maximumLines_) {
            // The last line holds the rest, cut at the width.
            lines.push_back(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void ElidedLabel::elide() {
    // Line breaks in a server's text would otherwise push the rest out of sight: the text
    // flows as one paragraph.
    QString flowing = fullText_;
    flowing.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString shown;
    bool cut = false;
    if (keptEnd_ > 0 && maximumLines_ == 1) {
        const QString head = flowing.left(flowing.size() - keptEnd_);
        const QString tail = flowing.right(keptEnd_);
        // In a width of 100 a tail of 30 leaves 70 for the head; a tail wider than the label
        // leaves 0, not a negative width.
        const int room =
            std::max(contentsRect().width() - fontMetrics().horizontalAdvance(tail), 0);
        const QString headShown = fontMetrics().elidedText(head, Qt::ElideRight, room);
        shown = headShown + tail;
        cut = headShown != head;
    } else {
        shown = elidedLines(flowing);
        QString joined = shown;
        joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
        cut = joined.simplified() != flowing.simplified();
    }
    setText(shown);
    // The empty string takes away the tip of an earlier cut once the text fits.
    setToolTip(cut && toolTipWhenCut_ ? plainToolTip(fullText_) : QString());
}

} // namespace platform::appkit
