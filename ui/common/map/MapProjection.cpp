/*
 * Converts between degrees and pixels of a spherical Mercator map, with the origin at latitude 0,
 * longitude 0, x growing east and y growing north. The scales derive from worldSize(), which
 * doubles with each zoom level.
 */
#include "ui/common/map/MapProjection.h"

#include <cmath>

namespace ui::MapProjection {

double radians(double degreesValue) {
    return degreesValue * kPi / 180.0;
}

double degrees(double radiansValue) {
    return radiansValue * 180.0 / kPi;
}

double worldSize(int zoom) {
    return std::ldexp(static_cast<double>(kTileSize), zoom);
}

double pixelsPerRadian(int zoom) {
    return worldSize(zoom) / (2.0 * kPi);
}

double projectLongitude(double longitude, int zoom) {
    return radians(longitude) * pixelsPerRadian(zoom);
}

double projectLatitude(double latitude, int zoom) {
    // The sine must stay below 1 in size: at a pole the logarithm has no finite value.
    const double sine = std::sin(radians(latitude));
    return pixelsPerRadian(zoom) / 2.0 * std::log((1.0 + sine) / (1.0 - sine));
}

Point project(double latitude, double longitude, int zoom) {
    return {projectLongitude(longitude, zoom), projectLatitude(latitude, zoom)};
}

double longitudeAt(double x, int zoom) {
    return degrees(x / pixelsPerRadian(zoom));
}

double latitudeAt(double y, int zoom) {
    // Inverse of projectLatitude(): y = 0 gives 90 - 2 * 45 = 0 degrees.
    return degrees(kPi / 2.0 - 2.0 * std::atan(std::exp(-y / pixelsPerRadian(zoom))));
}

double metresPerPixel(double latitude, int zoom) {
    return kEarthCircumference * std::cos(radians(latitude)) / worldSize(zoom);
}

} // namespace ui::MapProjection
