/*
 * Decides how the user's position is shared and switches everything that gathers or sends
 * positions to match. A connection change leads to UpdatePluginState, which works out a mode from
 * the opt-in, the stored setting and the profile and hands it to SetMode, the one place where
 * mode_ changes. SetMode then starts or stops the providers, the uploader and the position
 * reporter. Profile updates and app activation arrive as events and enable the providers again
 * after a long move or a long wait. The registries and the uploader exist only between Start and
 * Shutdown; outside that time the steps that concern them are skipped.
 */
#include "core/location/LocationPlugin.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiDistance.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/libcommon/StringUtils.h"
#include "core/location/BeaconProviders.h"
#include "core/location/LocationManager.h"
#include "core/location/LocationProviders.h"
#include "core/location/LocationUploader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace location {

namespace {

constexpr const char* kModeSetting = "location/mode";
constexpr const char* kOptInSetting = "location/optin";
constexpr const char* kLastUserSetting = "location/lastuser";
constexpr const char* kUserDataUpdated = "my_profile/user_data/updated";
// The text of "location/lastuser" is read into a buffer of this size.
constexpr std::size_t kLastUserBuffer = 128;
// A group gives coordinates but no measured accuracy, so a check-in sends this fixed value.
constexpr float kCheckInAccuracy = 100.0F;

// The two modes in which the device's own position is gathered and uploaded; off and manual are
// not among them.
bool automatic(int mode) {
    return mode == api::kLocationModeAuto || mode == api::kLocationModeAutoGPS;
}

// A manual position in the user's profile (its source flag set and marked manual).
bool profileHasManualPosition() {
    VX_LOCATIONDATA record;
    return api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &record) &&
           (record.uFlags & VX_LOCATIONDATA::kManualPosition) != 0 && record.bManualPosition;
}

// The cast holds because RegisterFunctions passes this as a LocationPlugin pointer; registering a
// pointer to a base class instead could give a wrong address here.
LocationPlugin* plugin(void* context) {
    return static_cast<LocationPlugin*>(context);
}

} // namespace

std::string OwnContactIdText() {
    ServiceHandle* const service = api::VX_GetMyService();
    Q::Contact* const me = api::MyContactOf(service);
    // Given back before the null check, so that neither return path keeps the service handle.
    api::VX_ReleaseService(service);
    if (me == nullptr) {
        return {};
    }
    return std::to_string(api::VX_GetContactId(me));
}

LocationPlugin::LocationPlugin()
    : userAclUpdated_(
          api::subscribe<api::events::UserAclUpdated>(this, &LocationPlugin::OnUserAclUpdated)),
      connectionState_(api::ScopedSubscription::Variable(
          "connection.state", this, &LocationPlugin::OnConnectionStateChanged)),
      appActivated_(api::ScopedSubscription::Event("system/activated", this,
                                                   &LocationPlugin::OnAppActivated)),
      userDataUpdated_(api::ScopedSubscription::Event(kUserDataUpdated, this,
                                                      &LocationPlugin::OnUserDataUpdated)) {
    // Registered last, when all members exist, because a call may use any of them.
    RegisterFunctions();
}

// The functions go first, because they hold a bare pointer to this object and must not be called
// while its parts are being taken down.
LocationPlugin::~LocationPlugin() {
    UnregisterFunctions();
    Shutdown();
    // The reporter belongs to the plug-in that started it: none outlives it.
    LocationManagerStop();
}

// Each part is made only when absent, so a second call keeps the existing ones. The upload cycle
// does not begin here; SetMode begins it.
void LocationPlugin::Start() {
    if (!beacons_) {
        beacons_.emplace(std::make_unique<BeaconProviders>());
    }
    if (!locations_) {
        locations_.emplace(std::make_unique<LocationProviders>());
    }
    if (!uploader_) {
        // The callable reads mode_ each time it is asked, so the uploader sees later mode changes.
        // It captures this, so the uploader must end before the plug-in does.
        uploader_.emplace(std::make_unique<LocationUploader>([this] { return mode_; }));
    }
    if (mode_ == api::kLocationModeAutoGPS) {
        LocationManagerStart();
    }
}

// The uploader goes first because its cycle reads both registries. Resetting an empty member does
// nothing, so the destructor can call this after an earlier Shutdown.
void LocationPlugin::Shutdown() {
    uploader_.reset();
    beacons_.reset();
    locations_.reset();
}

// Consent is tied to the user who gave it, by storing the contact id beside the flag. While the id
// is unknown, the id stored earlier stays. The mode is not touched here.
void LocationPlugin::OptIn() {
    api::VX_SetSettingInt(kOptInSetting, 1);
    const std::string id = OwnContactIdText();
    if (!id.empty()) {
        api::VX_SetSettingString(kLastUserSetting, id.c_str());
    }
}

// Both the flag and the user must match: if "42" opted in and "57" is now signed in, the answer is
// false although the flag is still 1.
bool LocationPlugin::IsOptedIn() const {
    if (api::VX_GetSettingInt(kOptInSetting, 0) != 1) {
        return false;
    }
    // Zero-filled, so the comparison below sees empty text if nothing is written into the buffer.
    std::array<char, kLastUserBuffer> stored{};
    (void)api::VX_GetSettingString(kLastUserSetting, nullptr, stored.data(), stored.size());
    const std::string id = OwnContactIdText();
    // An unknown user gives an empty id, which would equal an empty stored text; the first test
    // keeps that from counting as consent.
    return !id.empty() && id == stored.data();
}

// Needs connected_ to be up to date, since that alone chooses the branch. It can be called again
// at any time to apply a changed opt-in, setting or profile.
void LocationPlugin::UpdatePluginState() {
    if (connected_) {
        // Without an opt-in the result is off. With one, a stored 1 becomes 2 if the profile has
        // no manual position, and a stored 0 becomes 1 if it has one.
        int mode = api::kLocationModeOff;
        if (IsOptedIn()) {
            mode = api::VX_GetSettingInt(kModeSetting, api::kLocationModeOff);
            if (mode == api::kLocationModeManual) {
                // A stored manual mode without a manual position means automatic.
                mode = api::kLocationModeAuto;
            }
            // Checked last, so that a manual position in the profile wins over any stored mode.
            if (profileHasManualPosition()) {
                mode = api::kLocationModeManual;
            }
        }
        SetMode(mode, true);
        (void)api::emitEvent<api::events::LocationShowPlugin>();
    } else {
        // Hidden first, so that the row is gone before the mode it shows changes; the stored
        // mode stays for the next connection.
        (void)api::emitEvent<api::events::LocationHidePlugin>();
        // connected_ is already false here, so SetMode stops the work but does not clear the
        // user's location.
        SetMode(api::kLocationModeOff, false);
    }
}

// Switches the parts to the given mode. Any mode but off needs the opt-in; a refused call changes
// neither the mode nor the setting and emits nothing.
void LocationPlugin::SetMode(int mode, bool persist) {
    if (mode != api::kLocationModeOff && !IsOptedIn()) {
        return;
    }
    const int old = mode_;
    // Set before the switch below, because the uploader's Start runs a cycle at once and asks for
    // the mode; with the old value, say 0, that first cycle would return without doing anything.
    mode_ = mode;
    if (persist) {
        api::VX_SetSettingInt(kModeSetting, mode);
    }
    switch (mode) {
    case api::kLocationModeManual:
        // The device's position must not replace the position the user chose.
        LocationManagerStop();
        if (uploader_) {
            (*uploader_)->Stop();
        }
        DisableProviders();
        break;
    case api::kLocationModeOff:
        LocationManagerStop();
        if (uploader_) {
            (*uploader_)->Stop();
        }
        DisableProviders();
        // The location is cleared only on a switch to off while connected. Losing the connection
        // also comes through here and leaves it in place.
        if (connected_) {
            api::VX_ClearMyLocation();
        }
        break;
    case api::kLocationModeAuto:
    case api::kLocationModeAutoGPS:
        // Enabled before the uploader starts, because its first cycle can read the providers
        // within the same call and leaves out disabled ones. Setting an automatic mode again
        // restarts the cycle and forgets the last upload.
        EnableProviders();
        if (uploader_) {
            (*uploader_)->Start();
        }
        LocationManagerStart();
        break;
    default:
        break;
    }
    // Emitted last, when the parts already follow the new mode, and not when the same mode is set
    // again.
    if (mode_ != old) {
        (void)api::emitEvent<api::events::LocationModeChanged>();
    }
}

void LocationPlugin::OnConnectionStateChanged() {
    const bool connected = api::VX_GetVariableInt("connection.state") == kConnectedState;
    // Steps between two states other than 100 change nothing here, so the mode is worked out once
    // per connect or disconnect.
    if (connected == connected_) {
        return;
    }
    // Stored first, since UpdatePluginState and SetMode both read it.
    connected_ = connected;
    UpdatePluginState();
}

// For example, with both flags true, "t" is set to false and the record is written. With "b" true
// and "t" false nothing is written, so a further event finds no work to do.
void LocationPlugin::OnUserAclUpdated() {
    VX_USERACLDATA record;
    record.bVisibleLevel1 = true;
    record.bVisibleLevel2 = true;
    record.bVisibleLevel3 = false;
    record.bFlagB = true;
    record.bFlagT = false;
    if (!api::VX_GetProfileAccess("loc", &record)) {
        return;
    }
    // "t" is kept the negation of "b"; the record is written only when it was not.
    const bool wanted = !record.bFlagB;
    if (record.bFlagT == wanted) {
        return;
    }
    record.bFlagT = wanted;
    api::VX_SetProfileAccess("loc", &record);
}

// Enables the providers again when the app comes to the front, but only in an automatic mode,
// while connected, and while the profile gives no location.
void LocationPlugin::OnAppActivated() {
    DataMapHandle* const profile = api::MyProfileUserData();
    VX_LOCATIONDATA record;
    if (profile == nullptr || api::VX_GetLocationFromDataMap(profile, &record) ||
        !automatic(mode_) || !connected_) {
        return;
    }
    const fwk::Time now;
    // If the providers were last enabled here at second 1000, an activation at 1360 is still too
    // early and a later one enables them. The time starts at the plug-in's construction, and
    // OnLocationChanged moves it too.
    if (now > fwk::Time(lastEnableTime_, kReenableAfterActivationSeconds)) {
        EnableProviders();
        lastEnableTime_ = now;
    }
}

void LocationPlugin::OnUserDataUpdated() {
    constexpr std::uint32_t kCoordinates = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;
    VX_LOCATIONDATA record;
    // A location with only one of the two coordinates is ignored, as no distance can be measured
    // from it.
    if (api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &record) &&
        (record.uFlags & kCoordinates) == kCoordinates) {
        OnLocationChanged(record.latitude, record.longitude, record.accuracy);
    }
}

void LocationPlugin::OnLocationChanged(float latitude, float longitude, float accuracy) {
    const fwk::Time now;
    if (automatic(mode_)) {
        const float distance = api::VX_GreatCircleDistance(
            api::kDistanceKilometres, latitude, longitude, anchorLatitude_, anchorLongitude_);
        // The anchor moves only when the limit is passed, so small steps add up: 4 km away does
        // nothing, 8 km away enables the providers and becomes the new anchor. It starts at 0, 0,
        // so a first position more than 5 km from there counts as a move.
        if (distance > kReenableDistanceKm) {
            EnableProviders();
            anchorLatitude_ = latitude;
            anchorLongitude_ = longitude;
            anchorAccuracy_ = accuracy;
            lastEnableTime_ = now;
        }
    }
    // Noted in every mode and for any distance; the uploader compares this time with that of its
    // last upload.
    if (uploader_) {
        (*uploader_)->SetLastLocationTime(now);
    }
}

void LocationPlugin::CheckIn(Q::Group* group) {
    if (group == nullptr) {
        return;
    }
    VX_GROUPDATA info;
    api::VX_GetGroupInfo(group, &info);
    const std::string text =
        std::string("Checked into ") + (info.szName != nullptr ? info.szName : "");

    VX_LOCATIONDATA place;
    // The flags name the fields filled below; a field added here needs its flag as well.
    place.uFlags = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude |
                   VX_LOCATIONDATA::kAccuracy | VX_LOCATIONDATA::kFriendlyName;
    // The group's fAttribute9 and fAttribute10 serve as its latitude and longitude.
    place.latitude = info.fAttribute9;
    place.longitude = info.fAttribute10;
    place.accuracy = kCheckInAccuracy;
    fwk::CopyCut(place.szFriendlyName, text);
    api::VX_SendManualLocation(&place);
    SetMode(api::kLocationModeManual, true);

    // What the user said goes out; the same text also appears in the group's conversation
    // as a received message.
    VX_MESSAGEDATA said;
    said.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kTarget |
                  VX_MESSAGEDATA::kComplete | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData;
    said.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    said.hTarget = group;
    said.targetIsGroup = true;
    said.isComplete = true;
    said.szType = "text/plain";
    // The record points into text, which must therefore stay alive and unchanged until both
    // messages are created.
    said.pData = text.c_str();
    Q::Message* const outgoing = api::VX_CreateMessage(&said);
    api::VX_NotifyOutgoingMessage(outgoing);
    api::VX_ReleaseMessage(outgoing);

    VX_MESSAGEDATA shown = said;
    shown.uFlags |= VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kTotalSize;
    // The copy keeps the text, target and type but needs its own id, or both messages would share
    // one.
    shown.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    shown.deliveryType = 1;
    shown.in_cbTotalSize = text.size();
    Q::Message* const incoming = api::VX_CreateMessage(&shown);
    (void)api::emitEvent<api::events::MessagesNew>(incoming);
    VX_MESSAGEDATA read;
    // Asked after MessagesNew has gone out, so a message that counts as read by then is not added
    // to the unread ones.
    api::VX_GetMessageInfo(incoming, &read);
    if (!read.isRead) {
        api::VX_AddUnreadMessage(incoming);
    }
    (void)api::emitEvent<api::events::MessagesNewComplete>(incoming);
    api::VX_ReleaseMessage(incoming);
}

// Does nothing before Start or after Shutdown, when the registries do not exist.
void LocationPlugin::EnableProviders() {
    if (beacons_) {
        (*beacons_)->EnableAll();
    }
    if (locations_) {
        (*locations_)->EnableAll();
    }
}

void LocationPlugin::DisableProviders() {
    if (beacons_) {
        (*beacons_)->DisableAll();
    }
    if (locations_) {
        (*locations_)->DisableAll();
    }
}

// Each name registered here must also stand in UnregisterFunctions, or its callback would keep a
// pointer to a destroyed plug-in.
void LocationPlugin::RegisterFunctions() {
    api::VX_RegisterFunction(api::kLocationGetModeFunction, &CallGetMode, this);
    api::VX_RegisterFunction(api::kLocationSetModeFunction, &CallSetMode, this);
    api::VX_RegisterFunction(api::kLocationOptInFunction, &CallOptIn, this);
    api::VX_RegisterFunction(api::kLocationIsOptedInFunction, &CallIsOptedIn, this);
    api::VX_RegisterFunction(api::kLocationUpdateStateFunction, &CallUpdatePluginState, this);
    api::VX_RegisterFunction(api::kLocationIsShownFunction, &CallIsShown, this);
    api::VX_RegisterFunction(api::kLocationDevicePositionFunction, &CallDevicePosition, this);
}

void LocationPlugin::UnregisterFunctions() {
    for (const char* const name :
         {api::kLocationGetModeFunction, api::kLocationSetModeFunction, api::kLocationOptInFunction,
          api::kLocationIsOptedInFunction, api::kLocationUpdateStateFunction,
          api::kLocationIsShownFunction, api::kLocationDevicePositionFunction}) {
        api::VX_UnregisterFunction(name);
    }
}

std::size_t LocationPlugin::CallGetMode(void* context, void* argument) {
    if (argument != nullptr) {
        *static_cast<int*>(argument) = plugin(context)->GetMode();
    }
    return 1;
}

// A result of 1 means the request was passed on, not that the mode changed: SetMode returns
// silently without an opt-in.
std::size_t LocationPlugin::CallSetMode(void* context, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const auto* const request = static_cast<const api::VX_LOCATIONMODEREQUEST*>(argument);
    plugin(context)->SetMode(request->mode, request->persist);
    return 1;
}

std::size_t LocationPlugin::CallOptIn(void* context, void* /*argument*/) {
    plugin(context)->OptIn();
    return 1;
}

std::size_t LocationPlugin::CallIsOptedIn(void* context, void* /*argument*/) {
    return plugin(context)->IsOptedIn() ? 1 : 0;
}

std::size_t LocationPlugin::CallUpdatePluginState(void* context, void* /*argument*/) {
    plugin(context)->UpdatePluginState();
    return 1;
}

std::size_t LocationPlugin::CallIsShown(void* context, void* /*argument*/) {
    return plugin(context)->IsConnected() ? 1 : 0;
}

// Answers from the running position reporter, not from the plug-in, so the context is not needed.
// On 0 the caller's record is left untouched.
std::size_t LocationPlugin::CallDevicePosition(void* /*context*/, void* argument) {
    const LocationManager* const manager = LocationManagerRunning();
    if (argument == nullptr || manager == nullptr || !manager->hasFix()) {
        return 0;
    }
    auto* const position = static_cast<api::VX_DEVICEPOSITION*>(argument);
    position->latitude = manager->latitude();
    position->longitude = manager->longitude();
    position->accuracy = manager->accuracy();
    return 1;
}

} // namespace location
