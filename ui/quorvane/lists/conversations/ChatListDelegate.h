#pragma once

#include "ui/quorvane/lists/common/RowAvatars.h"

#include <QStyledItemDelegate>

#include <memory>

namespace dates {
class DateHelpers;
} // namespace dates

namespace platform {
class Clock;
} // namespace platform

namespace lists {

class ChatListItemCell;

// Paints the conversation rows: avatar, name in bold, unread badge, preview and strapline,
// from a new cell per row and drawing.
class ChatListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The avatars come from the pictures, decoded away from the paint.
    explicit ChatListDelegate(QObject* parent = nullptr,
                              ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());
    ~ChatListDelegate() override;
    ChatListDelegate(const ChatListDelegate&) = delete;
    ChatListDelegate& operator=(const ChatListDelegate&) = delete;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    // The fonts of the name and of the lower lines.
    [[nodiscard]] static QFont nameFont();
    [[nodiscard]] static QFont textFont();

private:
    const platform::Clock& clock_;
    std::unique_ptr<dates::DateHelpers> dateHelpers_;
    RowAvatars avatars_;
};

} // namespace lists
