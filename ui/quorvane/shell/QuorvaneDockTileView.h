#pragma once

#include "ui/quorvane/shell/DockTile.h"

#include "core/api/ScopedSubscription.h"
#include "platform/appkit/NextTurn.h"

#include <cstdint>
#include <functional>

namespace shell {

// The content view of the application's tile: the unread private messages as the tile's
// label, the other unread messages of unmuted groups in a second badge, the picture paled
// while the client is not connected. The badges follow "messages.unread.unmuted" at once; a
// change of the connection state is drawn half a second later. The tile paints what
// drawRect hands it.
class QuorvaneDockTileView final {
public:
    // The unread messages of private conversations, as the unread counts keep them.
    using PrivateUnreadTotal = std::function<std::int64_t()>;

    static constexpr std::uint32_t kRedisplayDelayMs = 500;

    // Subscribes, then updates the badges once.
    QuorvaneDockTileView(DockTile& tile, PrivateUnreadTotal privateTotal);
    QuorvaneDockTileView(const QuorvaneDockTileView&) = delete;
    QuorvaneDockTileView& operator=(const QuorvaneDockTileView&) = delete;

    void updateBadge();
    // Draws the tile as things stand.
    void drawRect();

    [[nodiscard]] const QString& badgeLabel() const { return label_; }
    [[nodiscard]] std::int32_t secondaryBadge() const { return secondaryBadge_; }

private:
    DockTile& tile_;
    PrivateUnreadTotal privateTotal_;
    QString label_;
    std::int32_t secondaryBadge_ = 0;
    platform::appkit::DelayedCall redisplay_;
    api::ScopedSubscription connectionState_;
    api::ScopedSubscription unreadUnmuted_;
};

} // namespace shell
