/*
 * Unread changes recount and store the badges before drawing, while connection changes only redraw
 * the stored badges after a delay.
 */
#include "ui/quorvane/shell/QuorvaneDockTileView.h"

#include "ui/common/BadgeGeometry.h"

#include "core/api/ApiVariables.h"

#include <utility>

namespace shell {

QuorvaneDockTileView::QuorvaneDockTileView(DockTile& tile, PrivateUnreadTotal privateTotal)
    : tile_(tile), privateTotal_(std::move(privateTotal)) {
    connectionState_ = api::ScopedSubscription::Variable("connection.state", [this] {
        redisplay_.schedule(kRedisplayDelayMs, [this] { drawRect(); });
    });
    unreadUnmuted_ =
        api::ScopedSubscription::Variable("messages.unread.unmuted", [this] { updateBadge(); });
    updateBadge();
}

void QuorvaneDockTileView::updateBadge() {
    const std::int64_t unmuted = api::VX_GetVariableInt64("messages.unread.unmuted");
    // Without a function to ask, private messages count as 0 and the unmuted total is still passed
    // on.
    const std::int64_t privateTotal = privateTotal_ ? privateTotal_() : 0;
    const ui::BadgeGeometry::TileCounts counts =
        ui::BadgeGeometry::tileCounts(unmuted, privateTotal);
    label_ = counts.label;
    secondaryBadge_ = counts.secondaryBadge;
    drawRect();
}

void QuorvaneDockTileView::drawRect() {
    DockTileState state;
    // Read at drawing time, so a delayed redraw shows the state of that moment. Only 100 counts as
    // connected: 130, waiting to reconnect, gives false.
    state.connected = api::VX_GetVariableInt("connection.state") == 100;
    state.label = label_;
    state.secondaryBadge = secondaryBadge_;
    tile_.display(state);
}

} // namespace shell
