/*
 * Shows the controller's emoticons as a grid of pictures and reports clicks back to it. The model
 * reads codes from the controller and pictures from its own list, the delegate paints them, and
 * the view passes the clicked row to the controller. Model and view keep references to the
 * controller, which must therefore outlive them.
 */
#include "ui/quorvane/media/EmoticonPanelView.h"

#include "ui/quorvane/media/EmoticonPanelController.h"

#include <QPainter>

namespace media {

EmoticonListModel::EmoticonListModel(const EmoticonPanelController& controller, QObject* parent)
    : QAbstractListModel(parent), controller_(controller) {
    // Pictures are fetched once here, in entry order, so images_[row] belongs to emoticons()[row]
    // and painting doesn't ask the entries again. This relies on the entries staying unchanged.
    images_.reserve(controller.emoticons().size());
    for (const chatlog::EmoticonModel& entry : controller.emoticons()) {
        images_.push_back(entry.image());
    }
}

int EmoticonListModel::rowCount(const QModelIndex& parent) const {
    // A list has no nested rows, so a valid parent has zero children.
    return parent.isValid() ? 0 : static_cast<int>(controller_.emoticons().size());
}

QVariant EmoticonListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return controller_.emoticons()[row].code();
    case Qt::DecorationRole:
        return images_[row];
    default:
        return {};
    }
}

void EmoticonItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The painter is shared between cells, so pen, brush and hints are restored at the end.
    painter->save();
    if ((option.state & QStyle::State_MouseOver) != 0) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.highlight().color().lighter(160));
        // The highlight is inset by one pixel on each side: 30 x 30 in a 32 x 32 cell.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 4, 4);
    }
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (image.isNull()) {
        painter->setPen(option.palette.text().color());
        painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    } else {
        // The longer side becomes 24 and the other follows: 48 x 24 is drawn as 24 x 12, and
        // smaller pictures are enlarged.
        const QSize size = image.size().scaled(kImageSize, kImageSize, Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(option.rect.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
    }
    painter->restore();
}

QSize EmoticonItemDelegate::sizeHint(const QStyleOptionViewItem& /*option*/,
                                     const QModelIndex& /*index*/) const {
    return {kCellSize, kCellSize};
}

EmoticonPanelView::EmoticonPanelView(EmoticonPanelController& controller, QWidget* parent)
    : QListView(parent), controller_(controller) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setGridSize(QSize(EmoticonItemDelegate::kCellSize, EmoticonItemDelegate::kCellSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setModel(new EmoticonListModel(controller_, this));
    setItemDelegate(new EmoticonItemDelegate(this));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The model is flat and unsorted, so the row is the controller's index.
        controller_.selectionIndexesChanged({index.row()});
        // The controller is driven by clicks rather than by selection changes, so clearing doesn't
        // call it again.
        clearSelection();
    });
}

} // namespace media
