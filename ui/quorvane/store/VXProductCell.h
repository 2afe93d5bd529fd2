#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace store {

class VXStoreProduct;

// Draws one product row of the store's lists: the rounded icon at the left (when the product
// has a picture address and its icon has come), the name in bold, the price and the validity
// below it. Texts are drawn as plain text, cut at the tail.
class VXProductCell final {
public:
    static constexpr int kIconSize = 52;
    static constexpr int kRowHeight = 64;

    VXProductCell() = delete;

    // `icon` is the product's icon at kIconSize, null while there is none; `dark` is a
    // selected row's dark background.
    static void drawInteriorWithFrame(QPainter& painter, const QRect& frame,
                                      const VXStoreProduct& product, const QImage& icon, bool dark);
    // Where the text lines go (one rectangle; the lines are 20 pixels apart).
    [[nodiscard]] static QRect textRect(const QRect& frame);
};

} // namespace store
