/*
 * Gathers beacons and positions in cycles and sends them as one serialised map. Tick opens a cycle
 * by asking both registries to refresh; each reports back through its completion event, and the
 * later of the two leads through OnAllRefreshed to Submit. The two complete flags show which half
 * is still awaited, and the two refresh ids, where 0 means none, keep a second cycle from opening
 * before the first is finished. Submit reads the enabled providers, puts the first position into
 * the user's profile and skips an upload that repeats the last one too soon.
 */
#include "core/location/LocationUploader.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/api/Commands.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Events.h"
#include "core/api/Records.h"
#include "core/location/BeaconProviders.h"
#include "core/location/LocationProviders.h"

#include <memory>
#include <string>
#include <utility>

namespace location {

namespace {

// Releases the upload map on each way out of Submit, including the early returns.
struct HandleRelease {
    void operator()(DataMapHandle* handle) const { DataMap_Release(handle); }
};
using OwnedMap = std::unique_ptr<DataMapHandle, HandleRelease>;

bool automatic(int mode) {
    return mode == api::kLocationModeAuto || mode == api::kLocationModeAutoGPS;
}

// The id a beacon goes under: a letter for its provider's kind, then its own id. Kind 3 is
// Wi-Fi whatever the beacon calls itself.
std::string beaconId(int kind, const std::string& id, std::string& type) {
    // Kind 1 with id "ab" gives "wab"; a kind outside 0 to 4 gets "u". Only kind 3 changes the
    // caller's type.
    switch (kind) {
    case 0:
        return "c" + id;
    case 1:
        return "w" + id;
    case 2:
        return "b" + id;
    case 3:
        type = "WiFi";
        return "w" + id;
    case 4:
        return "t" + id;
    default:
        return "u" + id;
    }
}

const char* positionType(int kind) {
    switch (kind) {
    case 0:
        return "iPhoneCombo";
    case 1:
        return "GPS";
    default:
        return "Test";
    }
}

std::string indexedKey(const char* prefix, int index) {
    return prefix + std::to_string(index);
}

// The position becomes the user's own location, stamped now; without a profile map only the
// announcement goes out.
void storeInProfile(const LocationInfo& position) {
    VX_LOCATIONDATA record;
    record.uFlags =
        VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude | VX_LOCATIONDATA::kAccuracy;
    record.latitude = api::VX_StringToFloat(position.lat.c_str());
    record.longitude = api::VX_StringToFloat(position.lng.c_str());
    record.accuracy = api::VX_StringToFloat(position.acc.c_str());
    api::VX_SetLocationInDataMap(api::MyProfileUserData(), &record, false);
    (void)api::emitEvent<api::events::UserDataUpdated>();
}

} // namespace

LocationUploader::LocationUploader(std::function<int()> mode)
    : mode_(std::move(mode)),
      beaconsRefreshed_(api::ScopedSubscription::Event(BeaconProviders::kRefreshCompleteEvent,
                                                       [this] { OnBeaconsRefreshed(); })),
      locationsRefreshed_(api::ScopedSubscription::Event(LocationProviders::kRefreshCompleteEvent,
                                                         [this] { OnLocationsRefreshed(); })) {}

LocationUploader::~LocationUploader() = default;

// A last attempt at time 0 lets the first Tick pass the waiting time at once, and an empty
// lastSent_ matches no upload, so data already sent before goes out again.
void LocationUploader::Start() {
    lastSent_.clear();
    lastRefreshTime_ = fwk::Time(0);
    lastUploadTime_ = fwk::Time(0);
    Tick();
    osx::Timer::Start(kIntervalMs);
}

void LocationUploader::Stop() {
    osx::Timer::Stop();
}

void LocationUploader::Tick() {
    if (!automatic(mode_()) || !beaconsComplete_ || !locationsComplete_) {
        return;
    }
    // At most one attempt per interval however often the timer fires; a clock that went back
    // makes a large difference and lets the attempt through.
    const fwk::Time now;
    const auto elapsed = static_cast<std::uint32_t>((now - lastRefreshTime_).Seconds());
    // 89 seconds is too soon and 90 is enough. A clock set back by 10 seconds gives 4294967286,
    // which passes.
    if (elapsed < kMinimumSecondsBetweenAttempts) {
        return;
    }
    // 0 means no refresh, so it is skipped when the counter wraps: after the highest value the
    // counter becomes 0, and the next id is 1.
    const std::uint64_t id = refreshCounter_ == 0 ? 1 : refreshCounter_;
    refreshCounter_ = id + 1;
    if (beaconRefreshId_ != 0) {
        return;
    }
    beaconRefreshId_ = id;
    if (locationRefreshId_ != 0) {
        return;
    }
    locationRefreshId_ = id;

    // Both flags fall before either registry is asked. If the second were still true when the
    // beacons complete inside their call, the upload would run before the positions were
    // refreshed.
    beaconsComplete_ = false;
    locationsComplete_ = false;
    // Empty registries complete at once: the upload runs inside these calls.
    if (BeaconProviders* const beacons = BeaconProviders::IfInstalled()) {
        beacons->RefreshAll();
    } else {
        // A registry that is not installed counts as finished; otherwise the cycle would wait for
        // it without end.
        OnBeaconsRefreshed();
    }
    if (LocationProviders* const locations = LocationProviders::IfInstalled()) {
        locations->RefreshAll();
    } else {
        OnLocationsRefreshed();
    }
}

void LocationUploader::OnBeaconsRefreshed() {
    beaconsComplete_ = true;
    if (locationsComplete_) {
        OnAllRefreshed();
    }
}

void LocationUploader::OnLocationsRefreshed() {
    locationsComplete_ = true;
    if (beaconsComplete_) {
        OnAllRefreshed();
    }
}

void LocationUploader::OnAllRefreshed() {
    // Asked again because the mode may have changed during the refresh. In that case nothing is
    // submitted, but the cycle still ends properly.
    const int mode = mode_();
    (void)api::VX_EmitEvent(kAllRefreshedEvent, nullptr);
    if (automatic(mode)) {
        Submit();
    }
    // Cleared after Submit, because both complete flags are already true and only these ids stop a
    // Tick called from within it from opening another cycle.
    beaconRefreshId_ = 0;
    locationRefreshId_ = 0;
}

void LocationUploader::Submit() {
    const fwk::Time now;
    // Counts as an attempt even if nothing is found or sent, so the next one still waits its 90
    // seconds.
    lastRefreshTime_ = now;
    const OwnedMap upload(DataMap_Create());
    DataMap& entries = *upload->map;
    bool found = false;

    // The index runs on across providers: two beacons from one and one from the next become
    // Beacon0, Beacon1 and Beacon2.
    int index = 0;
    if (BeaconProviders* const registry = BeaconProviders::IfInstalled()) {
        for (const std::shared_ptr<IBeaconProvider>& provider : registry->List()) {
            if (provider == nullptr) {
                continue;
            }
            BeaconSet beacons;
            if (provider->enabled) {
                provider->Read(beacons);
            }
            for (const BeaconInfo& beacon : beacons) {
                DataMap entry;
                std::string type = beacon.type;
                // Must run before the type is stored, since it may replace it; type is a copy
                // because the elements of a set cannot be changed.
                const std::string id = beaconId(provider->GetType(), beacon.id, type);
                entry.Set("type", type);
                entry.Set("id", id);
                entry.Set("sig", std::to_string(beacon.sig));
                entries.Set(indexedKey("Beacon", index), entry.Serialise());
                ++index;
                found = true;
            }
        }
    }

    index = 0;
    if (LocationProviders* const registry = LocationProviders::IfInstalled()) {
        for (const std::shared_ptr<ILocationProvider>& provider : registry->List()) {
            if (provider == nullptr || !provider->IsEnabled()) {
                continue;
            }
            LocationInfo position;
            if (!provider->Read(position)) {
                continue;
            }
            DataMap entry;
            entry.Set("type", positionType(provider->GetType()));
            entry.Set("lat", position.lat);
            entry.Set("lng", position.lng);
            entry.Set("acc", position.acc);
            entries.Set(indexedKey("Loc", index), entry.Serialise());
            // The list order decides whose position the profile gets. Disabled providers and
            // failed reads use up no index, so Loc0 is the first position actually read.
            if (index == 0) {
                storeInProfile(position);
            }
            ++index;
            found = true;
        }
    }

    if (!found) {
        return;
    }
    entries.Set("v", "1");
    const std::string bytes = entries.Serialise();

    bool send = true;
    if (bytes.size() == lastSent_.size() && lastLocationTime_ > lastUploadTime_ &&
        bytes == lastSent_) {
        // With the last upload at second 1000 and a location noted at 1010, the same bytes are
        // held back up to 4600 and sent from 4601. Different bytes go out without this wait.
        send = now.Seconds() - lastUploadTime_.Seconds() > kRepeatAfterSeconds;
    }
    if (!send) {
        return;
    }
    // 0: not connected, nothing sent; the next cycle offers the data again.
    if (api::call<api::commands::PLSSubmit>(upload.get()) != 0) {
        lastSent_ = bytes;
        lastUploadTime_ = now;
    }
}

} // namespace location
