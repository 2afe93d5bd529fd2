#pragma once

namespace ui::MapProjection {

// The spherical Mercator projection of 256-pixel tiles: at zoom z the world is 256 << z
// pixels wide. Projected positions are in pixels with (0, 0) at latitude 0, longitude 0, x
// growing east and y growing north.

inline constexpr int kTileSize = 256;
inline constexpr double kPi = 3.14159265358979323846;
// The earth's circumference in metres, as the accuracy rings measure it.
inline constexpr double kEarthCircumference = 40075164.0;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// (256 << zoom) / 2π.
[[nodiscard]] double pixelsPerRadian(int zoom);
[[nodiscard]] double worldSize(int zoom);

[[nodiscard]] double projectLongitude(double longitude, int zoom);
[[nodiscard]] double projectLatitude(double latitude, int zoom);
[[nodiscard]] Point project(double latitude, double longitude, int zoom);
[[nodiscard]] double longitudeAt(double x, int zoom);
[[nodiscard]] double latitudeAt(double y, int zoom);

// The length of one pixel, in metres, at the latitude.
[[nodiscard]] double metresPerPixel(double latitude, int zoom);

// Degrees and radians.
[[nodiscard]] double radians(double degrees);
[[nodiscard]] double degrees(double radians);

} // namespace ui::MapProjection
