#pragma once

#include "ui/quorvane/lists/common/VXStrapline.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Clock;
} // namespace platform

namespace dates {
class DateHelpers;
} // namespace dates

namespace lists {

class ChatListItem;

// What one conversation row shows and where, apart from the painting: the partner's name, its
// unread count and muted mark, the column of the three text lines, and the strapline that
// starts with the age of the newest message. Every row gets its own cell, which holds its item.
class ChatListItemCell final {
public:
    // The avatar's side, in points.
    static constexpr double kImageSize = 52.0;
    // The row height that the three lines and the avatar fit in.
    static constexpr int kRowHeight = 64;
    static constexpr int kBadgeCircleBufferRight = 10;

    struct Content {
        // The group's name, the contact's nickname, or its user name when it has none.
        QString name;
        QString preview;
        int unreadCount = 0;
        bool isGroup = false;
        // A group whose muted flag is set: its badge is grey-blue.
        bool muted = false;
    };

    // The text column and its lines in a frame with y growing downwards. When a badge is
    // drawn, the preview and the strapline end 20 points before it.
    struct Geometry {
        double textLeft = 0;
        double textWidth = 0;
        QRectF name;
        QRectF preview;
        QRectF strapline;
    };

    explicit ChatListItemCell(std::shared_ptr<ChatListItem> item);

    [[nodiscard]] const std::shared_ptr<ChatListItem>& item() const { return item_; }
    [[nodiscard]] double imageSize() const { return kImageSize; }

    // Read from the partner at the time of drawing.
    [[nodiscard]] Content content() const;

    [[nodiscard]] static Geometry geometry(const QRectF& frame,
                                           std::optional<double> badgeLeft = std::nullopt);
    // Where an avatar of the given size goes: as far from the left as from the top.
    [[nodiscard]] static QPointF avatarOrigin(const QRectF& frame, const QSizeF& image);
    // The badge colour of a muted group (203, 211, 227).
    [[nodiscard]] static QColor mutedBadgeColor();

    // A new strapline for the row: the age of the newest message (clock picture, importance
    // 1000), then the partner's items of the conversation list.
    [[nodiscard]] VXStrapline makeStrapline(const platform::Clock& clock,
                                            dates::DateHelpers& dateHelpers) const;

private:
    std::shared_ptr<ChatListItem> item_;
};

} // namespace lists
