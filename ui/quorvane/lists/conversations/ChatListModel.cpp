/*
 * Passes the rows of a ChatListSource on to Qt views without keeping a copy: counts and items are
 * read from the source at each request. In the other direction the source reports its changes
 * through the table calls, which become Qt's begin/end pairs and dataChanged signals. The source
 * holds a plain pointer to the model, set in the constructor and taken back in the destructor, so
 * the source must outlive the model.
 */
#include "ui/quorvane/lists/conversations/ChatListModel.h"

#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"
#include "ui/quorvane/lists/conversations/ChatListSource.h"

#include "platform/appkit/PlainText.h"

namespace lists {

ChatListModel::ChatListModel(ChatListSource& source, QObject* parent)
    : QAbstractListModel(parent), source_(source) {
    source_.setTable(this);
}

ChatListModel::~ChatListModel() {
    source_.setTable(nullptr);
}

std::shared_ptr<ChatListItem> ChatListModel::itemAt(int row) const {
    return source_.objectValue(row);
}

int ChatListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(source_.numberOfRows());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
    const std::shared_ptr<ChatListItem> item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (item == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return ChatListItemCell(item).content().name;
    case Qt::ToolTipRole:
        return platform::appkit::plainToolTip(item->messagePreview());
    case kItemRole:
        return QVariant::fromValue(item);
    default:
        return {};
    }
}

void ChatListModel::willMoveRowToTop(int from) {
    // Qt refuses a move of a row onto itself, and endMoveRows must not follow a refused begin, so
    // `from` must be above 0; the source calls this just for such rows.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), 0);
}

void ChatListModel::didMoveRowToTop() {
    endMoveRows();
}

void ChatListModel::willInsertTopRow() {
    beginInsertRows(QModelIndex(), 0, 0);
}

void ChatListModel::didInsertTopRow() {
    endInsertRows();
}

void ChatListModel::rowChanged(int row) {
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}

void ChatListModel::reloadData() {
    // The rows changed already; a reset makes the views read them all again.
    beginResetModel();
    endResetModel();
}

void ChatListModel::setNeedsDisplay() {
    // With no rows the last index would be row -1, so an empty list sends no signal.
    const int rows = rowCount();
    if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, 0));
    }
}

} // namespace lists
