/*
 * Draws the contact list's rows and tells the view how high they are. The background comes first,
 * then a section title, a contact or a group, depending on what the model returns for the index.
 * The drawing itself is left to ListRowPainter, which gets its avatars from the shared picture
 * cache.
 */
#include "ui/quorvane/lists/contacts/ContactListDelegate.h"

#include "ui/quorvane/lists/common/SectionTitle.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"
#include "ui/quorvane/lists/contacts/ContactListModel.h"
#include "ui/quorvane/lists/contacts/ListRowPainter.h"

#include <QPainter>

namespace lists {

ContactListDelegate::ContactListDelegate(QObject* parent, ui::AvatarPictureCache& pictures)
    : QStyledItemDelegate(parent), avatars_(parent, pictures) {}

void ContactListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // An index from another kind of model yields no row and is drawn as a section title from its
    // display text.
    const auto* model = dynamic_cast<const ContactListModel*>(index.model());
    const std::optional<ContactListRow> row = model != nullptr ? model->rowAt(index) : std::nullopt;
    painter->save();
    // The background gets its own copy filled in from the index; the row painters receive the
    // option as the view passed it.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    ListRowPainter::paintBackground(*painter, background);
    if (!row) {
        // A section row: its title as every list shows one.
        drawSectionTitle(*painter, option, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    if (const ContactListItem* item = contactItemOf(*row)) {
        ListRowPainter::paintContactRow(*painter, option, *item, avatars_.pictures());
    } else if (const GroupListItem* group = groupItemOf(*row)) {
        ListRowPainter::paintGroupRow(*painter, option, *group, avatars_.pictures());
    }
    painter->restore();
}

QSize ContactListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Top-level indexes are the sections. This has to agree with rowAt returning no row for them,
    // or a row would be painted at the wrong height.
    const bool section = !index.parent().isValid();
    return {option.rect.width(), section ? kSectionRowHeight : ContactListItemCell::kRowHeight};
}

} // namespace lists
