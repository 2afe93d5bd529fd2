#pragma once

#include <QImage>
#include <QString>

namespace ui {

// One marker on a map: the point it stands on, the ring of its accuracy and how it looks.
struct MapMarker {
    // Degrees; latitude north positive, longitude east positive.
    double latitude = 0.0;
    double longitude = 0.0;
    // The radius of the accuracy ring in metres; 0 (or less) draws no ring.
    double accuracy = 0.0;
    // Shown in a callout beside the marker while it is selected, always as plain text.
    QString title;
    // The marker's picture, drawn with its bottom centre on the point; a null picture draws
    // the map's own pin.
    QImage picture;
};

} // namespace ui
