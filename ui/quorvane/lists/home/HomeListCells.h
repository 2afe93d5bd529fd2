#pragma once

#include "ui/quorvane/lists/common/RowAvatars.h"

#include <QImage>
#include <QStyledItemDelegate>

#include <functional>

namespace lists {

class VXSectionedItemModel;

// The location row's accessory icon, grey while location sharing is disabled.
[[nodiscard]] QImage locationAccessory(bool grey);
class AwaitingContactsDataSource;

// Paints the home list's rows: section titles, the two-line rows (friend requests, store),
// the account row with its state light, and the location row. Row heights are the outline
// delegate's.
class HomeListItemDelegate final : public QStyledItemDelegate {
public:
    // signingIn is told, on each paint of an account row that is signing in, that the row
    // wants drawing again in a second (its light blinks).
    HomeListItemDelegate(const VXSectionedItemModel& model, std::function<void()> signingIn,
                         QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    const VXSectionedItemModel& model_;
    std::function<void()> signingIn_;
};

// Paints a friend request: the asker's round picture, nickname and message.
class AwaitingContactListItemDelegate final : public QStyledItemDelegate {
public:
    // The avatars come from the pictures, decoded away from the paint.
    explicit AwaitingContactListItemDelegate(
        const AwaitingContactsDataSource& source, QObject* parent = nullptr,
        ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    const AwaitingContactsDataSource& source_;
    RowAvatars avatars_;
};

} // namespace lists
