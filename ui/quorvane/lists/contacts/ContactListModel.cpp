/*
 * Presents a ContactListSource to Qt as a tree of two levels and one column, without keeping rows
 * of its own. A top-level index has a null internal pointer, while a row index carries its
 * ContactListSection there, and sectionAt, rowAt and parent tell the two levels apart by that
 * pointer. Rows are looked up in the source at each call, so the model has to be reset through
 * setSource or reload when they change.
 */
#include "ui/quorvane/lists/contacts/ContactListModel.h"

#include "core/api/ApiContacts.h"
#include "core/api/Records.h"
#include "ui/common/ListedContact.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"

namespace lists {

ContactListModel::ContactListModel(QObject* parent) : QAbstractItemModel(parent) {}

void ContactListModel::setSource(ContactListSource* source) {
    beginResetModel();
    source_ = source;
    endResetModel();
}

// The source has already changed its rows when this is called, so nothing stands between begin and
// end. The reset makes views drop their indexes, and a tree view also forgets which sections were
// open.
void ContactListModel::reload() {
    beginResetModel();
    endResetModel();
}

ContactListSection* ContactListModel::sectionAt(const QModelIndex& index) const {
    if (source_ == nullptr || !index.isValid() || index.internalPointer() != nullptr) {
        return nullptr;
    }
    return source_->sectionAtIndex(index.row());
}

std::optional<ContactListRow> ContactListModel::rowAt(const QModelIndex& index) const {
    if (source_ == nullptr || !index.isValid() || index.internalPointer() == nullptr) {
        return std::nullopt;
    }
    auto* section = static_cast<ContactListSection*>(index.internalPointer());
    // An index kept from before a rebuild can lie past the end of a section that has become
    // shorter, and childOfSection would throw for it.
    if (index.row() < 0 || index.row() >= ContactListSource::numberOfChildren(*section)) {
        return std::nullopt;
    }
    return source_->childOfSection(*section, index.row());
}

// Searches by address, because a section's position shifts when the sections before it fill or
// become empty.
QModelIndex ContactListModel::indexOfSection(const ContactListSection& section) const {
    if (source_ == nullptr) {
        return {};
    }
    const int count = source_->numberOfTopLevelRows();
    for (int row = 0; row < count; ++row) {
        if (source_->sectionAtIndex(row) == &section) {
            return createIndex(row, 0, nullptr);
        }
    }
    return {};
}

QModelIndex ContactListModel::index(int row, int column, const QModelIndex& parent) const {
    // rowCount is 0 under a row index, so no third level can arise, and sectionAt(parent) further
    // down cannot be null.
    if (source_ == nullptr || column != 0 || row < 0 || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, 0, nullptr);
    }
    return createIndex(row, 0, sectionAt(parent));
}

QModelIndex ContactListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalPointer() == nullptr) {
        return {};
    }
    return indexOfSection(*static_cast<ContactListSection*>(child.internalPointer()));
}

int ContactListModel::rowCount(const QModelIndex& parent) const {
    if (source_ == nullptr) {
        return 0;
    }
    if (!parent.isValid()) {
        return source_->numberOfTopLevelRows();
    }
    const ContactListSection* section = sectionAt(parent);
    return section != nullptr ? ContactListSource::numberOfChildren(*section) : 0;
}

int ContactListModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    if (index.isValid() && index.internalPointer() == nullptr) {
        const ContactListSection* section = sectionAt(index);
        return section != nullptr ? section->description() : QStringLiteral("FIXME");
    }
    const std::optional<ContactListRow> row = rowAt(index);
    if (!row) {
        return {};
    }
    if (const ContactListItem* item = contactItemOf(*row)) {
        const VX_CONTACTDATA record = ui::listedContactInfo(item->pContact());
        return ContactListItemCell::displayName(record);
    }
    // The row variant holds either a contact or a group, so what is not a contact here is a group.
    return groupItemOf(*row)->groupName();
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace lists
