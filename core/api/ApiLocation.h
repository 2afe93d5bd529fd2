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

} // namespace api
