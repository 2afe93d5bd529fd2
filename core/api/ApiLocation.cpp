/*
 * Moves a location between the VX_LOCATIONDATA record, the serialised "loc" entry in a user's data
 * map and the position reports sent as commands. The record's uFlags say which fields count, and
 * reading, writing and formatting go by them. The functions that send a position check it, build a
 * report and merge the values into the user's own "loc" entry, followed by a UserDataUpdated
 * event. Reports use the keys "lng", "lat" and "acc", the stored entry "lon", "lat" and
 * "accuracy". Numbers are written with a "." whatever the process locale.
 */
#include "core/api/ApiLocation.h"

#include "core/api/ApiProfile.h"
#include "core/api/ApiStore.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Events.h"
#include "core/libcommon/StringUtils.h"
#include "core/libcommon/Time.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <string_view>

namespace api {

namespace {

// Cap for the stored accuracy, while the limit below rejects a report. An accuracy of 5000 is thus
// reported as 5000 and stored as 3000.
constexpr float kMaxAccuracy = 3000.0F;
constexpr float kMaxReportedAccuracy = 10000.0F;
constexpr std::size_t kAccessPointLength = 12;

using Flags = VX_LOCATIONDATA;

// Frees a DataMap handle at the end of a scope.
struct HandleRelease {
    void operator()(DataMapHandle* handle) const { DataMap_Release(handle); }
};
using OwnedMap = std::unique_ptr<DataMapHandle, HandleRelease>;

bool latitudeInRange(float latitude) {
    // NaN fails both comparisons and so counts as out of range.
    return latitude >= -90.0F && latitude <= 90.0F;
}

bool longitudeInRange(float longitude) {
    return longitude >= -180.0F && longitude <= 180.0F;
}

// Both accuracy limits are exclusive: 0 and 10000 are refused.
bool reportable(float latitude, float longitude, float accuracy) {
    return latitudeInRange(latitude) && longitudeInRange(longitude) && accuracy > 0.0F &&
           accuracy < kMaxReportedAccuracy;
}

// As printf's "%.<decimals>f" in the C locale: a "." whatever the process locale says.
std::string fixedText(float value, int decimals) {
    // Large enough for any float with its decimals.
    std::array<char, 64> text{};
    // The largest float has 39 digits before the point; with a sign, the point and six decimals
    // that is 47 characters of the 64.
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value),
                      std::chars_format::fixed, decimals);
    return std::string(text.data(), written.ptr);
}

// The number form of the "loc" map and the position reports: "%f".
std::string numberText(float value) {
    return fixedText(value, 6);
}

// The decimal number at the start of the text as the C library's atoi reads it, held to the
// range of a 32-bit int.
std::int32_t leadingInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    // Needed where long has 64 bits: "3000000000" becomes 2147483647 instead of wrapping. Text
    // without a number gives 0.
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// A record's text field up to its NUL, or all of it when the caller filled it to the end.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

// A value of the map as the C string that a reader of the map would see.
std::string_view textOf(const DataMap& map, std::string_view key) {
    const std::string* value = map.Find(key);
    // A missing key gives a view whose data() is null; a present one ends at a NUL, so its data()
    // can go to the C number functions.
    return value != nullptr ? std::string_view(value->c_str()) : std::string_view();
}

OwnedMap newMap() {
    return OwnedMap(DataMap_Create());
}

void storeMyLocation(VX_LOCATIONDATA& record) {
    // Passing false for noTime renews the "time" entry with each store.
    VX_SetLocationInDataMap(MyProfileUserData(), &record, false);
    api::emitEvent<api::events::UserDataUpdated>();
}

void storeMyPosition(float latitude, float longitude, float accuracy) {
    VX_LOCATIONDATA record;
    // Only these three are flagged, so names already in the stored entry stay.
    record.uFlags = Flags::kLatitude | Flags::kLongitude | Flags::kAccuracy;
    record.latitude = latitude;
    record.longitude = longitude;
    record.accuracy = accuracy;
    storeMyLocation(record);
}

void setPosition(DataMap& map, float latitude, float longitude, float accuracy) {
    map.Set("lng", numberText(longitude));
    map.Set("lat", numberText(latitude));
    map.Set("acc", numberText(accuracy));
}

// The C locale for number conversions that must not follow the process locale.
locale_t cNumericLocale() {
    // Made once, on first use, and kept for the life of the process, so it is not freed.
    static const locale_t locale =
        ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

bool VX_GetLocationFromDataMap(DataMapHandle* map, VX_LOCATIONDATA* record) {
    if (record == nullptr) {
        return false;
    }
    *record = VX_LOCATIONDATA{};
    // The record is already reset here, so a caller who gets false finds no old values in it.
    if (map == nullptr || map->map == nullptr) {
        return false;
    }
    const std::string* stored = map->map->Find("loc");
    if (stored == nullptr || stored->empty()) {
        return false;
    }
    DataMap loc;
    loc.Parse(*stored);

    if (loc.Find("lon") != nullptr) {
        // The value stays in the record even when it is out of range; only the missing flag marks
        // it unusable.
        record->longitude = VX_StringToFloat(textOf(loc, "lon").data());
        if (longitudeInRange(record->longitude)) {
            record->uFlags |= Flags::kLongitude;
        }
    }
    if (loc.Find("lat") != nullptr) {
        record->latitude = VX_StringToFloat(textOf(loc, "lat").data());
        if (latitudeInRange(record->latitude)) {
            record->uFlags |= Flags::kLatitude;
        }
    }
    if (loc.Find("accuracy") != nullptr) {
        record->accuracy = std::min(VX_StringToFloat(textOf(loc, "accuracy").data()), kMaxAccuracy);
        record->uFlags |= Flags::kAccuracy;
    }
    // The Find test matters here: leadingInt must not be given the null data() of a missing key.
    if (loc.Find("time") != nullptr) {
        record->time = leadingInt(textOf(loc, "time").data());
        record->uFlags |= Flags::kTime;
    }

    fwk::CopyCut(record->szLocalName, textOf(loc, "localname"));
    // Empty text counts as absent, here and for the names below.
    if (record->szLocalName[0] != '\0') {
        record->uFlags |= Flags::kLocalName;
    }
    fwk::CopyCut(record->szFriendlyName, textOf(loc, "name"));
    if (record->szFriendlyName[0] != '\0') {
        record->uFlags |= Flags::kFriendlyName;
    }

    // After a local name, an area that starts with the place name repeats it: only what
    // follows its first ", " is kept.
    std::string_view area = textOf(loc, "area");
    const std::string_view placeName = fieldText(record->szFriendlyName);
    if ((record->uFlags & Flags::kLocalName) != 0 && !placeName.empty() &&
        area.starts_with(placeName)) {
        // With the name "Berlin", the area "Berlin, Germany" becomes "Germany", while plain
        // "Berlin" becomes empty and gets no flag.
        const std::size_t comma = area.find(", ");
        area = comma == std::string_view::npos ? std::string_view() : area.substr(comma + 2);
    }
    fwk::CopyCut(record->szAreaName, area);
    if (record->szAreaName[0] != '\0') {
        record->uFlags |= Flags::kAreaName;
    }

    fwk::CopyCut(record->szCountryCode, textOf(loc, "country"));
    // "XX" is copied but not flagged, so VX_FormatLocationText shows no country for it.
    if (record->szCountryCode[0] != '\0' && fieldText(record->szCountryCode) != "XX") {
        record->uFlags |= Flags::kCountryCode;
    }

    const std::string_view source = textOf(loc, "src");
    if (source == "positionIF") {
        record->bManualPosition = false;
        record->uFlags |= Flags::kManualPosition;
    } else if (source == "Manual") {
        record->bManualPosition = true;
        record->uFlags |= Flags::kManualPosition;
    }
    // One accepted field is enough for true, so callers must test the flag of each field they use.
    return record->uFlags != 0;
}

void VX_SetLocationInDataMap(DataMapHandle* map, VX_LOCATIONDATA* record, bool noTime) {
    if (map == nullptr || map->map == nullptr || record == nullptr) {
        return;
    }
    DataMap loc;
    // Starts from the stored entry, so fields without a flag keep their earlier values.
    if (const std::string* stored = map->map->Find("loc"); stored != nullptr) {
        loc.Parse(*stored);
    }
    const std::uint32_t flags = record->uFlags;
    // A flagged value out of range is skipped, and the earlier one stays.
    if ((flags & Flags::kLongitude) != 0 && longitudeInRange(record->longitude)) {
        loc.Set("lon", numberText(record->longitude));
    }
    if ((flags & Flags::kLatitude) != 0 && latitudeInRange(record->latitude)) {
        loc.Set("lat", numberText(record->latitude));
    }
    if ((flags & Flags::kAccuracy) != 0) {
        // The caller's own record is capped too, which is why it is not const.
        record->accuracy = std::min(record->accuracy, kMaxAccuracy);
        loc.Set("accuracy", numberText(record->accuracy));
    }
    if ((flags & Flags::kLocalName) != 0) {
        loc.Set("localname", fieldText(record->szLocalName));
    }
    if ((flags & Flags::kFriendlyName) != 0) {
        loc.Set("name", fieldText(record->szFriendlyName));
    }
    if ((flags & Flags::kAreaName) != 0) {
        loc.Set("area", fieldText(record->szAreaName));
    }
    if ((flags & Flags::kCountryCode) != 0) {
        loc.Set("country", fieldText(record->szCountryCode));
    }
    if ((flags & Flags::kManualPosition) != 0) {
        loc.Set("src", record->bManualPosition ? "Manual" : "Client");
    }
    // With noTime the earlier "time" entry remains, if there was one.
    if (!noTime) {
        loc.Set("time", fwk::UInt32ToString(static_cast<std::uint32_t>(fwk::Time().Seconds())));
    }
    map->map->Set("loc", loc.Serialise());
}

bool VX_GetContactLocation(const Q::Contact* contact, VX_LOCATIONDATA* record) {
    if (contact == nullptr) {
        return false;
    }
    return VX_GetLocationFromDataMap(contact->userData(), record);
}

void VX_SendLocation(float latitude, float longitude, float accuracy) {
    // Refuses the position as a whole, so nothing is sent and nothing stored.
    if (!reportable(latitude, longitude, accuracy)) {
        return;
    }
    const OwnedMap report = newMap();
    setPosition(*report->map, latitude, longitude, accuracy);
    VX_SendPLSLoc(report.get());
    storeMyPosition(latitude, longitude, accuracy);
}

void VX_SendManualLocation(const VX_LOCATIONDATA* record) {
    if (record == nullptr) {
        return;
    }
    constexpr std::uint32_t kPosition = Flags::kLatitude | Flags::kLongitude | Flags::kAccuracy;
    const OwnedMap report = newMap();
    DataMap& fields = *report->map;
    fields.Set("manual", "1");
    // Needs all three flags, not just one; otherwise the report goes out without a position.
    if ((record->uFlags & kPosition) == kPosition &&
        reportable(record->latitude, record->longitude, record->accuracy)) {
        setPosition(fields, record->latitude, record->longitude, record->accuracy);
    }
    if ((record->uFlags & Flags::kFriendlyName) != 0) {
        fields.Set("name", fieldText(record->szFriendlyName));
    }
    if ((record->uFlags & Flags::kCountryCode) != 0) {
        fields.Set("country", fieldText(record->szCountryCode));
    }
    VX_SendPLSLoc(report.get());

    // A copy, since the caller's record is const and storing caps the accuracy in it.
    VX_LOCATIONDATA stored = *record;
    // Drops the flags of fields the report does not carry, such as the local name and the area, so
    // those stored entries are left as they are.
    stored.uFlags = (record->uFlags & (kPosition | Flags::kFriendlyName | Flags::kCountryCode)) |
                    Flags::kManualPosition;
    stored.bManualPosition = true;
    storeMyLocation(stored);
}

void VX_SubmitWiFiLocation(const char* accessPoint, float latitude, float longitude,
                           float accuracy) {
    // Without an access point text of exactly 12 characters only the position is sent, by the
    // plain path.
    if (accessPoint == nullptr || std::strlen(accessPoint) != kAccessPointLength) {
        VX_SendLocation(latitude, longitude, accuracy);
        return;
    }
    const OwnedMap submission = newMap();
    DataMap& submit = *submission->map;
    // A position that fails the check is left out, but the beacon still goes.
    if (reportable(latitude, longitude, accuracy)) {
        DataMap position;
        setPosition(position, latitude, longitude, accuracy);
        position.Set("type", "iPhoneCombo");
        submit.Set("Loc0", position.Serialise());
        storeMyPosition(latitude, longitude, accuracy);
    }
    DataMap beacon;
    beacon.Set("type", "WiFi");
    beacon.Set("id", std::string("w") + accessPoint);
    beacon.Set("sig", "-110");
    submit.Set("Beacon0", beacon.Serialise());
    submit.Set("v", "1");
    VX_SendPLSSubmit(submission.get());
}

void VX_ClearMyLocation() {
    VX_UpdateMySubProfile("loc", nullptr);
}

void VX_SendPLSLoc(DataMapHandle* map) {
    if (map != nullptr) {
        call<commands::PLSLoc>(map);
    }
}

void VX_SendPLSSubmit(DataMapHandle* map) {
    if (map != nullptr) {
        call<commands::PLSSubmit>(map);
    }
}

std::size_t VX_FormatLocationText(const VX_LOCATIONDATA* record, char* buffer, std::size_t size) {
    if (record == nullptr) {
        return 0;
    }
    const auto localized = [](const char* text) { return std::string(VX_LocalizedString(text)); };
    const std::uint32_t flags = record->uFlags;
    std::string text;
    if ((flags & Flags::kManualPosition) != 0 && record->bManualPosition) {
        text += localized("location is manual");
        text += "\r\n";
    }
    // Tells later parts that a separator is needed: "Cafe", "Berlin" and "Germany" give "Cafe
    // (near Berlin), Germany", and without the first "Berlin, Germany".
    bool named = false;
    if ((flags & Flags::kLocalName) != 0) {
        text += fieldText(record->szLocalName);
        named = true;
    }
    if ((flags & Flags::kFriendlyName) != 0) {
        if (named) {
            text += " (";
            text += localized("near");
            text += ' ';
            text += fieldText(record->szFriendlyName);
            text += ')';
        } else {
            text += fieldText(record->szFriendlyName);
        }
        named = true;
    }
    if ((flags & Flags::kAreaName) != 0) {
        if (named) {
            text += ", ";
        }
        text += fieldText(record->szAreaName);
    } else if ((flags & Flags::kCountryCode) != 0) {
        if (named) {
            text += ", ";
        }
        // Lower-cased by hand, ASCII only and independent of the locale, to form a key: "DE" gives
        // "country-de".
        std::string key = "country-";
        for (const char c : fieldText(record->szCountryCode)) {
            key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        text += localized(key.c_str());
    }
    constexpr std::uint32_t kCoordinates = Flags::kLatitude | Flags::kLongitude;
    constexpr std::uint32_t kNames = Flags::kLocalName | Flags::kFriendlyName | Flags::kAreaName;
    // Coordinates stand in for missing names. A country does not count as a name, so both can
    // appear, parted by the leading space.
    if ((flags & kCoordinates) == kCoordinates && (flags & kNames) == 0) {
        text += ' ';
        text += localized("lat (abbrev)");
        text += ": ";
        text += fixedText(record->latitude, 3);
        text += "  ";
        text += localized("lng (abbrev)");
        text += ": ";
        text += fixedText(record->longitude, 3);
    }
    // Counts the NUL. A buffer that is too small stays untouched, and the caller learns the size
    // to ask with.
    const std::size_t needed = text.size() + 1;
    if (buffer != nullptr && needed <= size) {
        std::memcpy(buffer, text.c_str(), needed);
    }
    return needed;
}

void VX_FixDecimalPoint(char* text) {
    if (text == nullptr) {
        return;
    }
    const lconv* const conventions = std::localeconv();
    const std::string_view separator =
        conventions != nullptr && conventions->decimal_point != nullptr
            ? std::string_view(conventions->decimal_point)
            : std::string_view(".");
    if (separator.empty() || separator == ".") {
        return;
    }
    // A separator of several bytes becomes one ".", so the text only shrinks.
    char* out = text;
    // Works in place, which is possible because out never passes in. Each separator is replaced,
    // so with a "," locale "1,5" becomes "1.5".
    for (const char* in = text; *in != '\0';) {
        // strncmp stops at the NUL, so the comparison does not read past the end of the text.
        if (std::strncmp(in, separator.data(), separator.size()) == 0) {
            *out++ = '.';
            in += separator.size();
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

float VX_StringToFloat(const char* text) {
    if (text == nullptr) {
        return 0.0F;
    }
    const locale_t cLocale = cNumericLocale();
    // Making the C locale cannot fail in practice; the process locale is then the best left.
    const double value = cLocale != static_cast<locale_t>(nullptr)
                             ? ::strtod_l(text, nullptr, cLocale)
                             : std::strtod(text, nullptr);
    // Casting a finite double beyond the float range is undefined, so "1e39" becomes infinity
    // here, which the range checks then refuse. NaN and infinite input go straight to the cast.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
        return value < 0 ? -HUGE_VALF : HUGE_VALF;
    }
    return static_cast<float>(value);
}

} // namespace api
