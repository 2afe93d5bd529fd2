#include "ui/quorvane/account/VXEditableImageView.h"

#include "ui/common/ImageUtilities.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace account {

namespace {

// The frame's inset around the picture.
constexpr qreal kFrameInset = 3.0;
constexpr qreal kBandOpacity = 0.4;

} // namespace

QImage imageFromDrop(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            return image;
        }
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        QImageReader reader(url.toLocalFile());
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            return image;
        }
    }
    return {};
}

VXEditableImageView::VXEditableImageView(QWidget* parent)
    : QWidget(parent),
      hint_(ui::ImageUtilities::imageNamed(QStringLiteral("toolbar_icon_down.png"), false)) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::ClickFocus);
}

void VXEditableImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

QRectF VXEditableImageView::imageRect() const {
    const QRectF frame =
        QRectF(rect()).adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    QSizeF size = image_.deviceIndependentSize();
    if (size.isEmpty() || frame.isEmpty()) {
        return {};
    }
    if (size.width() > frame.width() || size.height() > frame.height()) {
        size.scale(frame.size(), Qt::KeepAspectRatio);
    }
    QRectF placed(QPointF(0, 0), size);
    placed.moveCenter(frame.center());
    return placed;
}

void VXEditableImageView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(frame, 4, 4);
    if (hovering_ && isEnabled()) {
        drawHoverBand(painter);
    } else if (!image_.isNull()) {
        painter.drawImage(imageRect(), image_);
    }
}

void VXEditableImageView::drawHoverBand(QPainter& painter) {
    // The picture, the band and the hint are put together on a layer of their own, so that
    // the hint's exclusive-or cuts through the picture rather than through the window.
    const qreal ratio = devicePixelRatioF();
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter composer(&layer);
        composer.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!image_.isNull()) {
            composer.drawImage(imageRect(), image_);
        }
        const QRectF band =
            QRectF(rect()).adjusted(kBandInset, kBandInset, -kBandInset, -kBandInset);
        QColor shade(Qt::black);
        shade.setAlphaF(kBandOpacity);
        composer.fillRect(band, shade);
        if (!hint_.isNull()) {
            const QSizeF hintSize = hint_.deviceIndependentSize();
            const QPointF origin(width() - kHintMargin - hintSize.width(),
                                 height() - kHintMargin - hintSize.height());
            composer.setCompositionMode(QPainter::CompositionMode_Xor);
            composer.drawImage(QRectF(origin, hintSize), hint_);
        }
    }
    painter.drawImage(QPointF(0, 0), layer);
}

void VXEditableImageView::setHovering(bool hovering) {
    if (hovering_ != hovering) {
        hovering_ = hovering;
        update();
    }
}

void VXEditableImageView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void VXEditableImageView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void VXEditableImageView::mousePressEvent(QMouseEvent* event) {
    // Any button opens the menu, as a right click would.
    QMenu* const menu = isEnabled() && delegate_ != nullptr
                            ? delegate_->imageViewMenuForEvent(*this, event)
                            : nullptr;
    if (menu == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    menu->popup(event->globalPosition().toPoint());
}

void VXEditableImageView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    QChar key;
    if (!text.isEmpty()) {
        key = text.front();
    } else if (event->key() > 0 && event->key() < 0xFFFF) {
        key = QChar(event->key());
    }
    if (isEnabled() && delegate_ != nullptr && !key.isNull() &&
        delegate_->sendAndSwallowKeyDownEventsForKey(key)) {
        delegate_->imageViewRecievedKeyDownEvent(*this, event);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VXEditableImageView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* const mime = event->mimeData();
    if (isEnabled() && mime != nullptr && (mime->hasImage() || mime->hasUrls())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void VXEditableImageView::dropEvent(QDropEvent* event) {
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    const QImage image = imageFromDrop(event->mimeData());
    if (image.isNull()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setImage(image);
    if (dropped_) {
        dropped_(image_);
    }
}

} // namespace account
