#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace location {

// One beacon a beacon provider sees nearby: a cell, a Wi-Fi access point, a Bluetooth device.
struct BeaconInfo {
    BeaconInfo() = default;
    BeaconInfo(std::string beaconType, std::string beaconId, std::string beaconName)
        : name(std::move(beaconName)), type(std::move(beaconType)), id(std::move(beaconId)) {}

    // "<name>: <id>".
    [[nodiscard]] std::string ToString() const { return name + ": " + id; }

    std::string name;
    std::string type;
    std::string id;
    // Signal strength.
    std::int32_t sig = 0;
};

// Beacons are told apart by type, then id; name and signal strength take no part.
struct BeaconOrder {
    bool operator()(const BeaconInfo& a, const BeaconInfo& b) const {
        if (a.type != b.type) {
            return a.type < b.type;
        }
        return a.id < b.id;
    }
};

// The beacons of one reading: a second beacon with the key of one already in is not taken.
using BeaconSet = std::set<BeaconInfo, BeaconOrder>;

// One position a location provider reports, every number as decimal text.
struct LocationInfo {
    // "<lat> : <lng> +/-<acc>m".
    [[nodiscard]] std::string ToString() const { return lat + " : " + lng + " +/-" + acc + "m"; }

    std::string type;
    std::string lat;
    std::string lng;
    std::string acc;
    std::string name;
};

} // namespace location
