/*
 * Holds one reference on the contactable for as long as a marker shows it, and fills in the
 * pictures for contact markers.
 */
#include "ui/quorvane/media/QuorvaneMarker.h"

#include "core/api/Contactable.h"
#include "ui/common/ServiceHosts.h"

namespace media {

QuorvaneMarker::~QuorvaneMarker() {
    setPContactable(nullptr);
}

void QuorvaneMarker::setPContactable(Q::Contactable* contactable) {
    if (contactable == pContactable_) {
        return;
    }
    // Retained before the old one is released, and the field is switched before release() can run
    // other code.
    if (contactable != nullptr) {
        contactable->retain();
    }
    Q::Contactable* const old = pContactable_;
    pContactable_ = contactable;
    if (old != nullptr) {
        old->release();
    }
}

QuorvaneContactMarkerView QuorvaneContactMarkerView::make() {
    QuorvaneContactMarkerView view;
    view.imageUrl = ui::ServiceHosts::mapMarkerIconURL();
    view.imageResource = QStringLiteral(":/images/map_marker_contact_blue.png");
    return view;
}

} // namespace media
