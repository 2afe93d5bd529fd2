#pragma once

#include "ui/common/BadgeGeometry.h"

#include "core/api/ScopedSubscription.h"
#include "platform/appkit/NextTurn.h"

#include <cstdint>
#include <functional>

namespace shell {

// What the tile looks like right now.
struct DockTileState {
    bool connected = false;
    // The private unread count; empty for none.
    QString label;
    std::int32_t secondaryBadge = 0;

    friend bool operator==(const DockTileState&, const DockTileState&) = default;
};

// The application tile's view: the tray icon and the window icons.
class DockTileView {
public:
    virtual ~DockTileView() = default;
    virtual void display(const DockTileState& state) = 0;

protected:
    DockTileView() = default;
    DockTileView(const DockTileView&) = default;
    DockTileView& operator=(const DockTileView&) = default;
};

// The application tile: the unread private messages as its label, the other unread messages
// of unmuted groups in a second badge, the picture paled while the client is not connected.
// The badges follow "messages.unread.unmuted" at once; a change of the connection state is
// drawn half a second later.
class DockTileController final {
public:
    // The unread messages of private conversations, as the unread counts keep them.
    using PrivateUnreadTotal = std::function<std::int64_t()>;

    static constexpr std::uint32_t kRedisplayDelayMs = 500;

    // Subscribes, then updates the badges once.
    DockTileController(DockTileView& view, PrivateUnreadTotal privateTotal);
    DockTileController(const DockTileController&) = delete;
    DockTileController& operator=(const DockTileController&) = delete;

    void updateBadge();
    // Draws the tile as things stand.
    void display();

    [[nodiscard]] const QString& badgeLabel() const { return label_; }
    [[nodiscard]] std::int32_t secondaryBadge() const { return secondaryBadge_; }

private:
    DockTileView& view_;
    PrivateUnreadTotal privateTotal_;
    QString label_;
    std::int32_t secondaryBadge_ = 0;
    platform::appkit::DelayedCall redisplay_;
    api::ScopedSubscription connectionState_;
    api::ScopedSubscription unreadUnmuted_;
};

} // namespace shell
