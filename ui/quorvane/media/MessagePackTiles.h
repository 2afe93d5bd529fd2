#pragma once

#include "ui/common/VXMessagePack.h"

#include <QImage>
#include <QRectF>

#include <memory>

namespace media {

// The first tile of the pack list: a pseudo-pack named "Get More" with the application's
// picture "mediaTray_btnGetPacks", which leads to the store.
class VXGetMoreMessagePacksItem final : public ui::VXMessagePack {
public:
    // The pseudo-pack (one for the program: it never changes).
    [[nodiscard]] static std::shared_ptr<ui::VXMessagePack> item();
    [[nodiscard]] static bool isItem(const ui::VXMessagePack& pack);
};

// How a pack tile shows: its selection outline and the alpha of its icon.
struct PackTileLook {
    // The outline and fill of a selected tile: its frame inset by 2 points on every side.
    [[nodiscard]] static QRectF selectionRect(double width, double height);
    // An expired pack's icon is dimmed; 1 leaves the icon as laid out.
    [[nodiscard]] static double iconAlpha(const ui::VXMessagePack& pack);
};

} // namespace media
