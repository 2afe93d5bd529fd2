#include "platform/appkit/ElidedLabel.h"

#include "platform/appkit/PlainText.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace platform::appkit {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    fullText_ = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // One line: line breaks in a server's text would otherwise push the rest out of sight.
    QString oneLine = fullText_;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(oneLine, Qt::ElideRight, width());
    setText(shown);
    setToolTip(shown == oneLine ? QString() : plainToolTip(fullText_));
}

} // namespace platform::appkit
