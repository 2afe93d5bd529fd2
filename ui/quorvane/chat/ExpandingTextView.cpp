/*
 * Sizes a plain-text input field to its text. Text changes, focus and a new width all lead to
 * resizeToFitText, which lays the text out in a scratch document and fixes the widget's height
 * from the result. Edits, focus and Return also notify the delegate, while a mere change of width
 * resizes without telling it.
 */
#include "ui/quorvane/chat/ExpandingTextView.h"

#include "ui/quorvane/chat/ComposerGeometry.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace chat {

ExpandingTextView::ExpandingTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QTextEdit::textChanged, this, [this] { textDidChange(); });
    resizeToFitText();
}

int ExpandingTextView::resizeToFitText() {
    // Measured on a copy as wide as the field plus 2 points; an empty text measures as one
    // space.
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    const QString text = toPlainText();
    measure.setPlainText(text.isEmpty() ? QStringLiteral(" ") : text);
    measure.setTextWidth(std::max(1, viewport()->width()) + 2.0);
    const double used = measure.documentLayout()->documentSize().height();
    const QFontMetricsF metrics(font());
    const double height = expandingTextHeight(used, metrics.lineSpacing(), metrics.xHeight());
    // Rounded up so that no part of a line is cut, with the frame added for both edges because the
    // fixed height covers the whole widget: 40.2 with a 1-pixel frame gives 41 + 2 = 43.
    const int pixels = static_cast<int>(std::ceil(height)) + 2 * frameWidth();
    setFixedHeight(pixels);
    return pixels;
}

void ExpandingTextView::textDidChange() {
    resizeToFitText();
    if (delegate_ != nullptr) {
        delegate_->expandingTextViewSizeChanged();
    }
}

void ExpandingTextView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier) == 0) {
        if (delegate_ != nullptr) {
            delegate_->expandingTextViewOnEnterKey();
        }
        // Measured again because the delegate may have changed the text in its Enter handler.
        resizeToFitText();
        if (delegate_ != nullptr) {
            delegate_->expandingTextViewSizeChanged();
        }
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ExpandingTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    textDidChange();
}

void ExpandingTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // Fixing the height causes another resize event; comparing widths ends that one here instead
    // of measuring again.
    if (viewport()->width() != lastWidth_) {
        lastWidth_ = viewport()->width();
        resizeToFitText();
    }
}

} // namespace chat
