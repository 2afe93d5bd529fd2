/*
 * Composes an account's picture from its service record: IconDecisions chooses names and
 * positions, IconCanvas supplies the images. The overlay follows the desired status and the
 * greying follows the actual one, so an account can carry its chosen mark and be grey at once.
 */
#include "ui/common/ServiceIcons.h"

#include "ui/common/IconCanvas.h"
#include "ui/common/IconDecisions.h"

#include "core/api/ApiServices.h"

#include <QPainter>

namespace ui {

QString ServiceIcons::serviceIconResource(ServiceHandle* service) {
    // Starts zeroed, so a field the call leaves alone reads as 0.
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    return IconDecisions::serviceIconResource(record.resIcon);
}

QImage ServiceIcons::serviceIcon(ServiceHandle* service, int size) {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    const QString name = IconDecisions::serviceIconResource(record.resIcon);
    const QString overlay = IconDecisions::stateOverlayIconResource(record.nDesiredOnlineStatus);
    const bool offline = IconDecisions::isOffline(record.nOnlineStatus);
    const QImage plain = IconCanvas::named(name);
    // With nothing to add, the icon comes back in its own dimensions; size applies only to the
    // composed picture.
    if (!offline && overlay.isEmpty()) {
        return plain;
    }
    QImage canvas = IconCanvas::square(size);
    {
        // The inner block ends the painter before the canvas is read or returned below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(IconDecisions::centredRect(plain.size(), size), plain);
        if (!overlay.isEmpty()) {
            const QImage mark = IconCanvas::named(overlay);
            // Blends, so the icon shows through the mark's transparent parts; the Source mode used
            // for the icon would replace those pixels.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(IconDecisions::overlayRect(mark.size(), size, 0), mark);
        }
    }
    // Greying comes last so that it covers the overlay as well.
    return offline ? IconCanvas::greyed(canvas) : canvas;
}

} // namespace ui
