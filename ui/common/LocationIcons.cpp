/*
 * Cuts a country's flag out of one picture that holds them all: the country code gives a
 * rectangle, and that part of the strip is copied into an image of its own.
 */
#include "ui/common/LocationIcons.h"

#include "ui/common/IconCanvas.h"

#include "core/api/Countries.h"

namespace ui {

QImage LocationIcons::flagImage(const char* code) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The null test comes first so that the lookup is not called without a code. The caller gets
    // the same null image as for an unknown one.
    if (code == nullptr || !api::VX_GetFlagImageRect(code, &x, &y, &width, &height)) {
        return {};
    }
    const QImage strip = IconCanvas::named(QStringLiteral("flagstrip.png"));
    // Without the strip there is nothing to cut from, and the result is null just as for an
    // unknown code, so callers need a single test.
    if (strip.isNull()) {
        return {};
    }
    return strip.copy(x, y, width, height);
}

} // namespace ui
