#pragma once

#include "ui/quorvane/lists/common/RowAvatars.h"

#include <QStyledItemDelegate>

namespace lists {

// Paints the contact list's rows: section rows (18 points high) with their text, contact
// rows and group rows with avatar, name, second line and strapline.
class ContactListDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kSectionRowHeight = 18;

    // The avatars come from the pictures, decoded away from the paint.
    explicit ContactListDelegate(QObject* parent = nullptr, ui::AvatarPictureCache& pictures =
                                                                ui::AvatarPictureCache::shared());

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    RowAvatars avatars_;
};

} // namespace lists
