/*
 * Supplies the store tile's pseudo-pack and the look shared by the pack tiles.
 */
#include "ui/quorvane/media/MessagePackTiles.h"

#include "ui/common/LocalizedStrings.h"

namespace media {

std::shared_ptr<ui::VXMessagePack> VXGetMoreMessagePacksItem::item() {
    // Built on the first call, so the text and the picture are looked up then and not at program
    // start.
    static const std::shared_ptr<ui::VXMessagePack> shared = [] {
        auto made = std::make_shared<VXGetMoreMessagePacksItem>();
        made->setName(ui::LocalizedString("Get More"));
        made->setImage(QImage(QStringLiteral(":/images/mediaTray_btnGetPacks.png")));
        return std::shared_ptr<ui::VXMessagePack>(std::move(made));
    }();
    return shared;
}

bool VXGetMoreMessagePacksItem::isItem(const ui::VXMessagePack& pack) {
    // Compares addresses: a real pack named "Get More" does not match.
    return &pack == item().get();
}

QRectF PackTileLook::selectionRect(double width, double height) {
    // A tile of 150 by 80 gives a rectangle at 2, 2 of 146 by 76.
    return QRectF(0, 0, width, height).adjusted(2, 2, -2, -2);
}

double PackTileLook::iconAlpha(const ui::VXMessagePack& pack) {
    return pack.isExpired() ? 0.33 : 1.0;
}

} // namespace media
