#pragma once

#include <QImage>
#include <QString>

namespace ui {

// What the picture classes share: named pictures at their pixel size, square canvases and
// the greying of offline pictures.
class IconCanvas final {
public:
    IconCanvas() = delete;

    // The program's picture, its narrowest rendition at its pixel size.
    [[nodiscard]] static QImage named(const QString& name);
    // A transparent square of the side.
    [[nodiscard]] static QImage square(int side);
    // A grey copy of the composed picture.
    [[nodiscard]] static QImage greyed(const QImage& composed);
};

} // namespace ui
