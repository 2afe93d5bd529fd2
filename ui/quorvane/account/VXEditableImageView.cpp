#include "ui/quorvane/account/VXEditableImageView.h"

#include "ui/common/ImageUtilities.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace account {

namespace {

constexpr qreal kBandOpacity = 0.4;
// The width of the frame while the well has the keyboard focus.
constexpr qreal kFocusFrameWidth = 2.0;

} // namespace

QImage imageFromDrop(const QMimeData* data, PictureFile::Status* refusal) {
    if (refusal != nullptr) {
        *refusal = PictureFile::Status::Read;
    }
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
        QImage image;
        const PictureFile::Status status = PictureFile::read(url.toLocalFile(), image);
        if (status == PictureFile::Status::Read) {
            return image;
        }
        if (refusal != nullptr) {
            *refusal = status;
        }
    }
    return {};
}

VXEditableImageView::VXEditableImageView(QWidget* parent)
    : QWidget(parent),
      hint_(ui::ImageUtilities::imageNamed(QStringLiteral("toolbar_icon_down.png"), false)) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover, false);
    // Tab reaches the well; Space or Return opens its menu.
    setFocusPolicy(Qt::StrongFocus);
}

void VXEditableImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

QRectF VXEditableImageView::imageRect() const {
    // The band's rectangle: the hint's shade covers the whole picture, and a wide or tall
    // picture keeps clear of the frame.
    const QRectF frame = QRectF(rect()).adjusted(kBandInset, kBandInset, -kBandInset, -kBandInset);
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
    const bool focused = hasFocus() && isEnabled();
    const qreal edge = focused ? kFocusFrameWidth / 2 : 0.5;
    const QRectF frame = QRectF(rect()).adjusted(edge, edge, -edge, -edge);
    painter.setPen(focused ? QPen(palette().color(QPalette::Highlight), kFocusFrameWidth)
                           : QPen(palette().color(QPalette::Mid)));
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

void VXEditableImageView::recheckHover() {
    const bool over =
        isVisible() && isActiveWindow() && rect().contains(mapFromGlobal(QCursor::pos()));
    setHovering(over);
}

bool VXEditableImageView::popUpMenu(QMouseEvent* event, const QPoint& at) {
    QMenu* const menu = isEnabled() && delegate_ != nullptr
                            ? delegate_->imageViewMenuForEvent(*this, event)
                            : nullptr;
    if (menu == nullptr) {
        return false;
    }
    // The menu, and the sheet that its item may open, take the pointer: the well hears of
    // no leaving, so the hint goes now and comes back when the pointer is seen again.
    setHovering(false);
    connect(menu, &QMenu::aboutToHide, this, &VXEditableImageView::recheckHover,
            Qt::UniqueConnection);
    menu->popup(at);
    return true;
}

void VXEditableImageView::mousePressEvent(QMouseEvent* event) {
    // Any button opens the menu, as a right click would.
    if (popUpMenu(event, event->globalPosition().toPoint())) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool VXEditableImageView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Another window (a sheet, a dialog) took over or gave back the keys and the pointer;
    // every widget of the window hears of it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        recheckHover();
    }
    return handled;
}

void VXEditableImageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setHovering(false);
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
    // Space and Return do what a click does, with the menu below the well.
    const int pressed = event->key();
    const bool opens =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (opens &&
        (pressed == Qt::Key_Space || pressed == Qt::Key_Return || pressed == Qt::Key_Enter) &&
        popUpMenu(nullptr, mapToGlobal(QPoint(0, height())))) {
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
    PictureFile::Status refusal = PictureFile::Status::Read;
    const QImage image = imageFromDrop(event->mimeData(), &refusal);
    if (image.isNull()) {
        event->ignore();
        if (refusal != PictureFile::Status::Read && refused_) {
            refused_(refusal);
        }
        return;
    }
    event->acceptProposedAction();
    setImage(image);
    if (dropped_) {
        dropped_(image_);
    }
}

} // namespace account
