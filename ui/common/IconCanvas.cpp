/*
 * Gives picture classes named pictures, blank canvases and grey copies, leaning on ImageUtilities,
 * so an unknown name comes back as a null image.
 */
#include "ui/common/IconCanvas.h"

#include "ui/common/ImageUtilities.h"

namespace ui {

QImage IconCanvas::named(const QString& name) {
    return ImageUtilities::imageNamed(name, true);
}

QImage IconCanvas::square(int side) {
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

QImage IconCanvas::greyed(const QImage& composed) {
    return ImageUtilities::convertToGrayscale(composed);
}

} // namespace ui
