#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <span>

namespace ui {

// Writes pictures as one GIF89a animation (giflib). The canvas has the first frame's pixel
// size; every frame covers it from the top left corner and is cleared away before the next
// one. Each frame gets a graphic control extension of its own with a delay of 0, and a
// colour table of its own with a transparent entry: its exact colours when there are few
// enough, a reduced palette otherwise; pixels less than half opaque become transparent. No
// global colour table and no looping block are written.
class GifEncoder final {
public:
    GifEncoder() = delete;

    // The GIF data, or empty data (and an error text) when there is no frame, the canvas is
    // empty or larger than GIF allows, or the encoder fails.
    [[nodiscard]] static QByteArray encode(std::span<const QImage> frames,
                                           QString* error = nullptr);
};

} // namespace ui
