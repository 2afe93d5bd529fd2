#pragma once

#include "core/api/Records.h"

#include <cstddef>

struct DataMapHandle;

namespace Q {
class Contact;
} // namespace Q

namespace api {

// Reads the "loc" entry of a profile map into the record, which is zeroed first and whose
// uFlags tells what was found: latitude and longitude are stored but flagged only within
// range, accuracy is held to 3000, texts are cut to their fields, a country "XX" is not
// flagged, "src" "Manual" or "positionIF" tells bManualPosition. True when anything was
// flagged; false without a map, a record or a non-empty "loc" entry.
bool VX_GetLocationFromDataMap(DataMapHandle* map, VX_LOCATIONDATA* record);

// Writes the record's flagged fields into the map's "loc" entry, keeping the entry's other
// keys: numbers with six decimals and "." whatever the locale, coordinates only within
// range, accuracy held to 3000 (in the record too), "src" "Manual" or "Client", and "time"
// the current time unless noTime. The record's own time is never written. Null map or
// record: nothing.
void VX_SetLocationInDataMap(DataMapHandle* map, VX_LOCATIONDATA* record, bool noTime);

// The reader over the contact's user-data map; false for a null contact.
bool VX_GetContactLocation(const Q::Contact* contact, VX_LOCATIONDATA* record);

// Reports the position to the server ("Connection/PLSLoc" with "lng", "lat" and "acc") and
// stores it, with the current time, as the user's location in "my_profile/user_data", then
// emits "my_profile/user_data/updated". Nothing unless -90 <= latitude <= 90,
// -180 <= longitude <= 180 and 0 < accuracy < 10000. The location is not published.
void VX_SendLocation(float latitude, float longitude, float accuracy);

// Reports a position the user chose by hand ("Connection/PLSLoc" with "manual" 1, the
// position when it has all three of latitude, longitude and accuracy and they pass the
// checks of VX_SendLocation, the place name and the country when flagged), stores it marked
// manual as the user's location and emits "my_profile/user_data/updated".
void VX_SendManualLocation(const VX_LOCATIONDATA* record);

// With an access point text of exactly 12 characters: "Connection/PLSSubmit" with the WiFi
// beacon and, when the position passes the checks of VX_SendLocation, the position, which is
// then stored as in VX_SendLocation. Any other access point text: VX_SendLocation.
void VX_SubmitWiFiLocation(const char* accessPoint, float latitude, float longitude,
                           float accuracy);

// Withdraws the user's published location.
void VX_ClearMyLocation();

// "Connection/PLSLoc" and "Connection/PLSSubmit" with the map; a null map is ignored.
void VX_SendPLSLoc(DataMapHandle* map);
void VX_SendPLSSubmit(DataMapHandle* map);

// A one-line description of the location: the manual marker line, the local name, the place
// name (" (near <name>)" after a local name), the area or else the country, and the
// coordinates when no name or area was given. Returns the text's length + 1 and copies the
// text with its NUL when the buffer is given and that fits in size.
std::size_t VX_FormatLocationText(const VX_LOCATIONDATA* record, char* buffer, std::size_t size);

// Replaces, in place, the C locale's decimal separator with "." (the text never grows).
void VX_FixDecimalPoint(char* text);

// The leading number of a text with "." as decimal separator, whatever the locale, as the C
// library's atof reads it (leading blanks, sign, digits, exponent; the rest ignored); 0 for
// null or no number; beyond the range of float, infinity.
[[nodiscard]] float VX_StringToFloat(const char* text);

// The location plug-in as windows reach it. The plug-in (made by the program's start-up)
// registers the named functions below while it lives; without it these read as "off, not
// shown, not opted in, no position" and the setters do nothing. Main thread only.
//
// Events of the plug-in, each with a null argument: "location/show_plugin" (connected: the
// home list shows the location row), "location/hide_plugin" (not connected),
// "location/mode_changed" (after the mode changed). The row's texts also follow
// "my_profile/user_data/updated" (the user's stored location, VX_GetLocationFromDataMap over
// MyProfileUserData()).
//
// Functions for windows:
//   VX_GetLocationMode, VX_SetLocationMode, VX_LocationOptIn, VX_IsLocationOptedIn,
//   VX_UpdateLocationPluginState, VX_IsLocationPluginShown, VX_GetDevicePosition.
// A window that follows the device itself (the sharing sheet) makes its own position source
// with platform::location::positionSources().create() (platform/location/PositionSource.h);
// the program's sources share one device source, so it starts at the place already known.

// The plug-in's modes.
inline constexpr int kLocationModeOff = 0;
inline constexpr int kLocationModeManual = 1;
inline constexpr int kLocationModeAuto = 2;
inline constexpr int kLocationModeAutoGPS = 3;

// The plug-in's current mode (kLocationMode...); 0 without the plug-in.
[[nodiscard]] int VX_GetLocationMode();

// Applies a mode; persist writes it to the setting "location/mode". A mode other than 0 is
// ignored while the user has not opted in; 0 always takes effect. The menu's "Enabled
// (Auto)" and "Disabled" and the settings window's OK use persist true.
void VX_SetLocationMode(int mode, bool persist);

// Opts the signed-in user in ("location/optin" 1 and "location/lastuser" the user's contact
// id). Opening a location control (the row's menu, the settings window) is the opt-in.
void VX_LocationOptIn();

// Whether the signed-in user is the one who opted in.
[[nodiscard]] bool VX_IsLocationOptedIn();

// Recomputes the mode from the connection, the opt-in, the stored mode and a manual location
// in the profile, and announces "location/show_plugin" or "location/hide_plugin" again. The
// home list calls it when it is built.
void VX_UpdateLocationPluginState();

// Whether the plug-in is shown, which it is while connected ("connection.state" 100).
[[nodiscard]] bool VX_IsLocationPluginShown();

// The device's latest position as the automatic mode's position manager knows it.
struct VX_DEVICEPOSITION {
    // Degrees.
    float latitude = 0;
    float longitude = 0;
    // Metres, in the classes the reports use: 5, 10, 100, 1000 or 3000.
    float accuracy = 0;
};

// Fills the record and returns true while the position manager runs (modes 2 and 3) and has
// a fix; false, with the record zeroed, otherwise.
bool VX_GetDevicePosition(VX_DEVICEPOSITION* position);

// The named functions behind the calls above, registered by the plug-in.
inline constexpr const char* kLocationGetModeFunction = "Location/GetMode";
inline constexpr const char* kLocationSetModeFunction = "Location/SetMode";
inline constexpr const char* kLocationOptInFunction = "Location/OptIn";
inline constexpr const char* kLocationIsOptedInFunction = "Location/IsOptedIn";
inline constexpr const char* kLocationUpdateStateFunction = "Location/UpdatePluginState";
inline constexpr const char* kLocationIsShownFunction = "Location/IsShown";
inline constexpr const char* kLocationDevicePositionFunction = "Location/GetDevicePosition";

// The argument of "Location/SetMode". "Location/GetMode" takes an int* that receives the
// mode; "Location/GetDevicePosition" a VX_DEVICEPOSITION*; the others take nothing and the
// yes/no questions answer 1 or 0.
struct VX_LOCATIONMODEREQUEST {
    int mode = 0;
    bool persist = false;
};

} // namespace api
