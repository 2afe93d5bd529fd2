/*
 * Maps Qt's index protocol onto a sectioned data source without caching: index() packs a row
 * number and, for rows, the address of the section's array, and itemForIndex() turns that back
 * into an entry that rowCount(), data() and rowObject() work from. A row's array address counts as
 * identity and is looked into only after the source confirms that it still holds it. The source is
 * kept by reference, so it must outlive the model.
 */
#include "ui/quorvane/lists/common/VXSectionedItemModel.h"

namespace lists {

VXSectionedItemModel::VXSectionedItemModel(const VXSectionedDataSource& source, QObject* parent)
    : QAbstractItemModel(parent), source_(source) {}

void VXSectionedItemModel::reloadData() {
    beginResetModel();
    endResetModel();
}

// A section's index carries no pointer; a row's index carries its section's row array, so
// that parent() can find the section again by identity.
VXOutlineItem VXSectionedItemModel::itemForIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) {
        return {};
    }
    const auto* section = static_cast<const VXSectionRows*>(index.internalPointer());
    if (section == nullptr) {
        return source_.child(index.row(), {});
    }
    // An index kept across a rebuild may name an array that is gone: only arrays the source
    // still holds are looked into.
    if (source_.sectionIndexOfRows(section) < 0) {
        return {};
    }
    return source_.child(index.row(), {.section = section});
}

VXSectionedItem* VXSectionedItemModel::rowObject(const QModelIndex& index) const {
    return itemForIndex(index).row;
}

bool VXSectionedItemModel::isSection(const QModelIndex& index) const {
    // An invalid index has a null pointer too, so the pointer alone would take it for a section.
    return index.isValid() && index.internalPointer() == nullptr;
}

QModelIndex VXSectionedItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) {
        return {};
    }
    if (!parent.isValid()) {
        if (row >= source_.numberOfChildrenOfItem({})) {
            return {};
        }
        return createIndex(row, column, nullptr);
    }
    const VXOutlineItem section = itemForIndex(parent);
    if (section.section == nullptr || row >= source_.numberOfChildrenOfItem(section)) {
        return {};
    }
    // The const_cast only fits createIndex()'s parameter; the address is read back as a pointer to
    // const and nothing is written through it.
    return createIndex(row, column, const_cast<VXSectionRows*>(section.section));
}

QModelIndex VXSectionedItemModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalPointer() == nullptr) {
        return {};
    }
    // The section's place is looked up at each call, since a row's index stores only the array's
    // address, not its position.
    const int position =
        source_.sectionIndexOfRows(static_cast<const VXSectionRows*>(child.internalPointer()));
    if (position < 0) {
        return {};
    }
    return createIndex(position, 0, nullptr);
}

int VXSectionedItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return source_.numberOfChildrenOfItem(itemForIndex(parent));
}

int VXSectionedItemModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

QVariant VXSectionedItemModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    const VXOutlineItem item = itemForIndex(index);
    // Sections and rows both have a text; the empty entry, which an invalid or outdated index
    // yields, has none.
    if (item.isTopLevel()) {
        return {};
    }
    return source_.objectValueForItem(item);
}

Qt::ItemFlags VXSectionedItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace lists
