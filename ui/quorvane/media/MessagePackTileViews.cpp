/*
 * Draws the tiles of the pack list, turns mouse events into selection and action, and loads the
 * pack icons. Giving a tile a pack drops the load under way, resets name and picture and starts a
 * new load. A fetched icon is decoded on a pool thread and comes back to the main thread through
 * iconDecoded(), which compares its pack with the one on show before drawing. The tiles paint
 * their selected state but leave it to their owner to set it and to ask for the repaint.
 */
#include "ui/quorvane/media/MessagePackTileViews.h"

#include "platform/appkit/PlainText.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/TaskGuard.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/quorvane/media/MessagePackTiles.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace media {

namespace {

QColor selectedBlueFill() {
    return QColor::fromRgbF(0.929F, 0.953F, 0.996F);
}

void drawSelection(QPainter& painter, const QRectF& rect, const QColor& outline,
                   const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, 3, 3);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // The outline is 2 wide and centred on the path, so the fill, drawn second, covers its inner
    // half. The order of the two calls therefore shapes the look.
    painter.fillPath(path, fill);
}

} // namespace

void VXCollectionItemView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    clicked();
}

void VXCollectionItemView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt's default handler calls mousePressEvent(), so clicked() runs here once more. A double
    // click gives clicked(), clicked() and then mouseDoubleClick(), and the selection callback
    // must bear the repetition.
    QWidget::mouseDoubleClickEvent(event);
    mouseDoubleClick();
}

void VXCollectionItemView::paintEvent(QPaintEvent* /*event*/) {
    if (!selected_) {
        return;
    }
    QPainter painter(this);
    drawSelection(painter, PackTileLook::selectionRect(width(), height()), QColor(Qt::blue),
                  selectedBlueFill());
}

VXMPMessagePacksView::VXMPMessagePacksView(
    std::function<void(const std::shared_ptr<ui::VXMessagePack>&)> chosen,
    std::function<void(VXMPMessagePacksView*)> selected, QWidget* parent)
    : VXCollectionItemView(parent), chosen_(std::move(chosen)),
      selectedCallback_(std::move(selected)) {
    setFixedSize(kWidth, kHeight);
    auto* const column = new QVBoxLayout(this);
    // Of the height of 80 the margins take 10, the icon 48 and the spacing 2, which leaves 20 for
    // the name.
    column->setContentsMargins(6, 6, 6, 4);
    column->setSpacing(2);
    iconView_ = new QLabel(this);
    iconView_->setFixedSize(kIconSide, kIconSide);
    iconView_->setAlignment(Qt::AlignCenter);
    nameField_ = new QLabel(this);
    // Without this QLabel guesses the format, and a pack name that looks like HTML would be shown
    // as markup.
    nameField_->setTextFormat(Qt::PlainText);
    nameField_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    nameField_->setWordWrap(false);
    column->addWidget(iconView_, 0, Qt::AlignHCenter);
    column->addWidget(nameField_, 1);
}

VXMPMessagePacksView::~VXMPMessagePacksView() {
    dropIconLoad();
}

void VXMPMessagePacksView::setItem(const std::shared_ptr<ui::VXMessagePack>& pack) {
    // The old request goes before the item changes; a picture already being decoded is turned away
    // later by iconDecoded().
    dropIconLoad();
    item_ = pack;
    iconView_->clear();
    iconAlpha_ = 1.0;
    if (pack == nullptr) {
        nameField_->clear();
        return;
    }
    const QString name = pack->name();
    // 150 less the side margins of 6 each leaves 138 for the name; a longer one is cut with an
    // ellipsis and can be read in full in the tooltip.
    nameField_->setText(nameField_->fontMetrics().elidedText(name, Qt::ElideRight, kWidth - 12));
    nameField_->setToolTip(platform::appkit::plainToolTip(name));
    // Must precede loadIcon(): a pack that carries its own picture is drawn within that call,
    // already with this alpha.
    iconAlpha_ = PackTileLook::iconAlpha(*pack);
    loadIcon();
}

QString VXMPMessagePacksView::nameText() const {
    return nameField_->text();
}

bool VXMPMessagePacksView::hasIcon() const {
    return !iconView_->pixmap().isNull();
}

double VXMPMessagePacksView::iconAlpha() const {
    return iconAlpha_;
}

void VXMPMessagePacksView::loadIcon() {
    // The pack is not null here, as setItem() returns earlier for an empty tile.
    const std::shared_ptr<ui::VXMessagePack> pack = item_;
    if (!pack->image().isNull()) {
        // The "Get More" tile brings its picture along: nothing to fetch.
        iconDecoded(pack, pack->image().scaled(kIconSide, kIconSide, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
        return;
    }
    const QUrl url(pack->imageURL());
    const QString scheme = url.scheme().toLower();
    // An address that is empty, has another scheme or lacks a host leaves the tile with its name
    // alone.
    if (pack->imageURL().isEmpty() || (scheme != u"http" && scheme != u"https") ||
        url.host().isEmpty()) {
        return;
    }
    iconRequest_ = webrequests::WRHTTPRequest::requestWithURL(url);
    // The request owns its completion block, so a strong pointer in there would keep the request
    // alive through itself.
    const std::weak_ptr<webrequests::WRHTTPRequest> weakRequest = iconRequest_;
    const std::weak_ptr<ui::VXMessagePack> weakPack = pack;
    const QPointer<VXMPMessagePacksView> tile(this);
    iconRequest_->setCompletionBlock([weakRequest, weakPack, tile] {
        const std::shared_ptr<webrequests::WRHTTPRequest> request = weakRequest.lock();
        if (request == nullptr || request->responseStatusCode() != 200) {
            return;
        }
        const auto body = request->responseData();
        if (!body.has_value()) {
            return;
        }
        // Copies the body, because the request and its data may be gone before the pool thread
        // gets to decode.
        QByteArray bytes(reinterpret_cast<const char*>(body->data()),
                         static_cast<qsizetype>(body->size()));
        // Decoding may take a while: it runs on a pool thread and hands the picture back to
        // the main thread, where the tile is checked.
        QThreadPool::globalInstance()->start([bytes = std::move(bytes), weakPack, tile] {
            // The pool ends the process on an exception: a decode that throws shows no icon.
            platform::runGuarded(
                [&] {
                    ui::BoundedImageReader reader(bytes);
                    const QImage icon = reader.readFitting(kIconSide, kIconSide);
                    // The tile may be destroyed at any moment on the main thread, so the pool
                    // thread just passes its guarded pointer along without looking at it.
                    platform::postToMain([icon, weakPack, tile] {
                        const std::shared_ptr<ui::VXMessagePack> shown = weakPack.lock();
                        if (tile != nullptr && shown != nullptr) {
                            tile->iconDecoded(shown, icon);
                        }
                    });
                },
                "decoding a message pack's icon");
        });
    });
    iconRequest_->startAsynchronous();
}

void VXMPMessagePacksView::iconDecoded(const std::shared_ptr<ui::VXMessagePack>& pack,
                                       const QImage& icon) {
    // Compares the objects, not their ids: an icon for a pack object that has since been replaced
    // is dropped. A null image, as from a failed decode, leaves the tile without an icon.
    if (pack != item_ || icon.isNull()) {
        return;
    }
    // The tray fades its panels with an opacity effect; a second effect inside it would not
    // draw, so the dimming goes into the picture itself.
    QPixmap shown(icon.size());
    // A new pixmap has undefined contents, which would shine through an icon drawn at 0.33.
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setOpacity(iconAlpha_);
    painter.drawImage(0, 0, icon);
    // The painter must let go of the pixmap before the label takes its copy.
    painter.end();
    iconView_->setPixmap(shown);
}

void VXMPMessagePacksView::dropIconLoad() {
    if (iconRequest_ != nullptr) {
        iconRequest_->clearDelegatesAndCancel();
        iconRequest_.reset();
    }
}

void VXMPMessagePacksView::paintEvent(QPaintEvent* /*event*/) {
    // Only this tile's own look, not the general tile's.
    if (!selected()) {
        return;
    }
    QPainter painter(this);
    QColor fill(Qt::gray);
    fill.setAlphaF(0.5F);
    drawSelection(painter, PackTileLook::selectionRect(width(), height()), QColor(Qt::lightGray),
                  fill);
}

void VXMPMessagePacksView::mouseDoubleClick() {
    // An empty tile has no pack to hand over, so a double click on it does nothing.
    if (chosen_ && item_ != nullptr) {
        chosen_(item_);
    }
}

void VXMPMessagePacksView::clicked() {
    if (selectedCallback_) {
        selectedCallback_(this);
    }
}

void drawTrayBackground(QWidget& widget, QPainter& painter) {
    // Loaded on the first call and kept, so that call must come on the main thread with the
    // application object in place. If the picture is missing, the plain window colour is used.
    static const QPixmap pattern(QStringLiteral(":/images/tray_bg.png"));
    if (pattern.isNull()) {
        painter.fillRect(widget.rect(), widget.palette().window());
        return;
    }
    painter.fillRect(widget.rect(), QBrush(pattern));
}

} // namespace media
