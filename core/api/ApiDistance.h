#pragma once

struct DataMapHandle;

namespace api {

// Units of the distances below; any other value means metres.
inline constexpr int kDistanceMiles = 0;
inline constexpr int kDistanceYards = 1;
inline constexpr int kDistanceKilometres = 2;
inline constexpr int kDistanceMetres = 3;

// The great-circle distance between two points given in degrees (haversine, single
// precision, the earth's radius 6378.16 km).
[[nodiscard]] float VX_GreatCircleDistance(int unit, float latitude1, float longitude1,
                                           float latitude2, float longitude2);

// The distance from the user's stored location ("loc" of "my_profile/user_data") to the
// point. False, and a distance of 0, unless that location has both latitude and longitude.
bool VX_DistanceFromMyLocation(float* distance, int unit, float latitude, float longitude);

// True when the contact's user data holds a latitude or a longitude, the user's stored
// location has both, and the distance between them is below the maximum.
[[nodiscard]] bool VX_IsWithinDistance(DataMapHandle* contactData, int unit, float maximum);

// Whether a new position is worth reporting: true when it is 50 metres or more from the
// stored location (the distance is logged at information level), and true when there is no
// stored location to compare with.
[[nodiscard]] bool VX_ShouldUpdateLocation(float latitude, float longitude);

} // namespace api
