/*
 * Paints the bar from a picture that is fetched at first use and kept for later paints, with the
 * palette's window colour as the fallback.
 */
#include "ui/quorvane/chat/ChatComposerBar.h"

#include "ui/common/ImageUtilities.h"

#include <QPainter>

namespace chat {

ChatComposerBar::ChatComposerBar(QWidget* parent) : QWidget(parent) {}

const QImage& ChatComposerBar::backgroundImage() {
    // A load that gives a null image is not remembered, so the next paint tries again.
    if (backgroundImage_.isNull()) {
        backgroundImage_ =
            ui::ImageUtilities::imageNamed(QStringLiteral("chat_input_background.png"), false);
    }
    return backgroundImage_;
}

void ChatComposerBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QImage& image = backgroundImage();
    if (image.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    ui::ImageUtilities::drawInRect(painter, image, QRectF(rect()), 5.0, 5.0, 1.0, 1.0);
}

} // namespace chat
