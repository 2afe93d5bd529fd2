/*
 * Presents a LanguageDataSource to Qt's views without keeping rows of its own: each count, name
 * and id is fetched from the source when a view asks. The source's change callback, held from
 * construction to destruction, resets the model, and the view then reads everything again.
 */
#include "ui/common/LanguageComboModel.h"

namespace ui {

LanguageComboModel::LanguageComboModel(LanguageDataSource& source, QObject* parent)
    : QAbstractListModel(parent), source_(source) {
    // The source has room for one callback, so this replaces any that was set before, and a second
    // model on the same source would cut off the first. A full reset fits because a load first
    // takes the rows away and later brings back a whole new list.
    source_.setChanged([this] {
        beginResetModel();
        endResetModel();
    });
}

// The callback holds this model's address and the source lives longer, so it must be cleared here
// or the next load would call into a destroyed model.
LanguageComboModel::~LanguageComboModel() {
    source_.setChanged({});
}

int LanguageComboModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is one of the rows, and rows of a flat list have no children.
    return parent.isValid() ? 0 : source_.numberOfItems();
}

QVariant LanguageComboModel::data(const QModelIndex& index, int role) const {
    // While a load runs the count is 0 although languages() still holds the earlier list, so this
    // test hides those rows as well. It also keeps the unchecked index into languages() below
    // within its bounds.
    if (!index.isValid() || index.row() >= source_.numberOfItems()) {
        return {};
    }
    // An editable combo box reads its texts under Qt::EditRole, one that is not editable under
    // Qt::DisplayRole.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return source_.objectValueForItemAtIndex(index.row());
    }
    if (role == Qt::UserRole) {
        // Stored as a 64-bit integer, so toLongLong() gives back the whole id.
        return QVariant::fromValue<qint64>(
            source_.languages()[static_cast<std::size_t>(index.row())].languageID());
    }
    return {};
}

} // namespace ui
