/*
 * Computes distances on a sphere and compares points with the user's own stored location.
 * VX_DistanceFromMyLocation looks that location up and reports whether it was usable; the two
 * checks after it build on that answer but read a failure in opposite ways. For
 * VX_IsWithinDistance an unknown location means no, for VX_ShouldUpdateLocation it means yes.
 */
#include "core/api/ApiDistance.h"

#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/api/Records.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <cmath>

namespace api {

namespace {

constexpr float kDegreesToRadians = 0.017453292F;
// In metres, so the distance compared with it must be requested in metres too.
constexpr float kMinimumMove = 50.0F;

// The same earth radius in each unit; since the angle is multiplied by it, this choice alone sets
// the unit of the result.
float radiusOf(int unit) {
    switch (unit) {
    case kDistanceMiles:
        return 3963.2048F;
    case kDistanceYards:
        return 6975240.5F;
    case kDistanceKilometres:
        return 6378.1597F;
    default:
        return 6378160.0F;
    }
}

float squared(float value) {
    return value * value;
}

constexpr std::uint32_t kCoordinates = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;

} // namespace

float VX_GreatCircleDistance(int unit, float latitude1, float longitude1, float latitude2,
                             float longitude2) {
    const float lat1 = latitude1 * kDegreesToRadians;
    const float lat2 = latitude2 * kDegreesToRadians;
    const float deltaLat = (latitude2 - latitude1) * kDegreesToRadians;
    // Needs no wrapping at the date line: from 179 to -179 the difference is -358 degrees, and the
    // squared sine of its half equals that of 1 degree.
    const float deltaLng = (longitude2 - longitude1) * kDegreesToRadians;
    float a = squared(std::sin(deltaLat / 2.0F)) +
              std::cos(lat1) * std::cos(lat2) * squared(std::sin(deltaLng / 2.0F));
    // Rounding can carry a just past 1 for points near the antipodes; its root would be NaN.
    a = std::clamp(a, 0.0F, 1.0F);
    // The angle between the points in radians, from 0 to pi. One degree of latitude gives about
    // 0.01745, which times 6378.16 is about 111.3 km.
    const float c = 2.0F * std::atan2(std::sqrt(a), std::sqrt(1.0F - a));
    return c * radiusOf(unit);
}

bool VX_DistanceFromMyLocation(float* distance, int unit, float latitude, float longitude) {
    VX_LOCATIONDATA mine;
    const bool known = VX_GetLocationFromDataMap(MyProfileUserData(), &mine) &&
                       (mine.uFlags & kCoordinates) == kCoordinates;
    const float result =
        known ? VX_GreatCircleDistance(unit, mine.latitude, mine.longitude, latitude, longitude)
              : 0.0F;
    if (distance != nullptr) {
        *distance = result;
    }
    return known;
}

bool VX_IsWithinDistance(DataMapHandle* contactData, int unit, float maximum) {
    VX_LOCATIONDATA theirs;
    if (!VX_GetLocationFromDataMap(contactData, &theirs) || (theirs.uFlags & kCoordinates) == 0) {
        return false;
    }
    float distance = 0.0F;
    // The maximum is in the given unit and is itself excluded.
    return VX_DistanceFromMyLocation(&distance, unit, theirs.latitude, theirs.longitude) &&
           distance < maximum;
}

bool VX_ShouldUpdateLocation(float latitude, float longitude) {
    float distance = 0.0F;
    if (!VX_DistanceFromMyLocation(&distance, kDistanceMetres, latitude, longitude)) {
        // Nothing stored yet: the first position is always worth reporting.
        return true;
    }
    VX_LOG(logging::kLogInfo, "New location is ~%f metres from old location.",
           static_cast<double>(distance));
    return distance >= kMinimumMove;
}

} // namespace api
