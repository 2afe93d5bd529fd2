/*
 * Gives the same readings on each call: a beacon inserted into the caller's set, or a position
 * whose coordinates and accuracy are text.
 */
#include "core/location/TestProviders.h"

namespace location {

void TestBeaconProvider::Read(BeaconSet& beacons) {
    BeaconInfo beacon("Test", "Quorvane HQ", "Test");
    beacon.sig = -110;
    beacons.insert(beacon);
}

bool TestLocationProvider::Read(LocationInfo& position) {
    position.type = "Test";
    position.lat = "55.092323";
    position.lng = "1.590558";
    position.acc = "1000";
    position.name = "Quorvane HQ";
    return true;
}

} // namespace location
