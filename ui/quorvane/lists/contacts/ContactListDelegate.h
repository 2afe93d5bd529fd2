#pragma once

#include <QStyledItemDelegate>

namespace lists {

// Paints the contact list's rows: section rows (18 points high) with their text, contact
// rows and group rows with avatar, name, second line and strapline.
class ContactListDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kSectionRowHeight = 18;

    explicit ContactListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
};

} // namespace lists
