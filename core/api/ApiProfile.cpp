/*
 * Keeps the user's own sub-profiles and the access settings that go with them in two maps, whose
 * handles are looked up in variables on every call. A change is written to the local map first and
 * then sent as an update holding a single key, prefixed "user_data." or "user_acl.". Changing
 * access runs through the sub-profile update twice, withdrawing the data before the new setting
 * goes out and publishing it again afterwards. Reading access falls back to a table of defaults,
 * and that fallback itself stores and sends the default.
 */
#include "core/api/ApiProfile.h"

#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Events.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

namespace api {

namespace {

constexpr std::array<std::string_view, 5> kCategories = {"ext", "loc", "cal", "vxlonline",
                                                         "vxloffline"};

// The default access of one category: "a" is a sum of level bits, while "b" and "t" are sent as 1
// or 0.
struct AccessDefault {
    std::string_view category;
    unsigned a = 0;
    bool b = false;
    bool t = false;
};

// An "a" of 14 is 2 + 4 + 8, so all three levels are on; an "a" of 2 is the first level alone.
constexpr std::array<AccessDefault, 5> kAccessDefaults = {{
    {"ext", 14, false, false},
    {"vxloffline", 2, false, false},
    {"vxlonline", 2, false, false},
    {"cal", 2, true, false},
    {"loc", 14, true, false},
}};

// The visibility levels are the bits 2, 4 and 8 of "a".
constexpr unsigned kLevel1 = 2;
constexpr unsigned kLevel2 = 4;
constexpr unsigned kLevel3 = 8;

bool isCategory(std::string_view category) {
    for (const std::string_view known : kCategories) {
        if (known == category) {
            return true;
        }
    }
    return false;
}

// The variable holds the handle's address as an integer; 0 becomes a null handle, which mapOf
// passes on as a null map.
DataMapHandle* profileMap(const char* variable) {
    return reinterpret_cast<DataMapHandle*>(
        static_cast<std::uintptr_t>(VX_GetVariableInt64(variable)));
}

DataMap* mapOf(DataMapHandle* handle) {
    return handle != nullptr ? handle->map : nullptr;
}

// to_chars writes no NUL, so the text's end comes from the returned pointer.
std::string unsignedText(unsigned value) {
    std::array<char, 16> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

// Frees a DataMap handle at the end of a scope.
struct HandleRelease {
    void operator()(DataMapHandle* handle) const { DataMap_Release(handle); }
};
using OwnedMap = std::unique_ptr<DataMapHandle, HandleRelease>;

void sendSingleKey(std::string_view key, std::string_view value) {
    const OwnedMap update(DataMap_Create());
    update->map->Set(key, value);
    VX_SendSubProfileUpdate(update.get());
}

} // namespace

DataMapHandle* MyProfileUserData() {
    return profileMap("my_profile/user_data");
}

DataMapHandle* MyProfileUserAcl() {
    return profileMap("my_profile/user_acl");
}

void VX_SendSubProfileUpdate(DataMapHandle* map) {
    call<commands::SendSubProfileUpdate>(map);
}

// The two values may differ: one goes into the local map, the other to the server. The update is
// sent even without a local map, and no event is emitted here.
void StoreAndSendProfileValue(std::string_view path, std::string_view stored,
                              std::string_view sent) {
    if (DataMap* userData = mapOf(MyProfileUserData()); userData != nullptr) {
        userData->SetPathValue(path, stored);
    }
    std::string key = "user_data.";
    key.append(path);
    sendSingleKey(key, sent);
}

void VX_UpdateMySubProfile(const char* category, DataMapHandle* map) {
    if (category == nullptr || !isCategory(category)) {
        return;
    }
    DataMap* const userData = mapOf(MyProfileUserData());
    if (userData == nullptr) {
        return;
    }
    const DataMap* const given = mapOf(map);
    const std::string bytes = given != nullptr ? given->Serialise() : std::string();
    const std::string* const stored = userData->Find(category);
    // Without bytes the category is withdrawn: a change only when something was published.
    const bool changed = bytes.empty() ? stored != nullptr && !stored->empty()
                                       : stored == nullptr || *stored != bytes;
    // The comparison has to come before this, because Set replaces the value it reads.
    userData->Set(category, bytes);
    if (!changed) {
        return;
    }
    std::string key = "user_data.";
    key.append(category);
    sendSingleKey(key, bytes);
    api::emitEvent<api::events::UserDataUpdated>();
}

void VX_SetProfileAccess(const char* category, const VX_USERACLDATA* record) {
    DataMap* const userAcl = mapOf(MyProfileUserAcl());
    if (userAcl == nullptr || category == nullptr || record == nullptr) {
        return;
    }

    // Data published under the old access is withdrawn while the access changes.
    OwnedMap published;
    if (const DataMap* userData = mapOf(MyProfileUserData()); userData != nullptr) {
        if (const std::string* data = userData->Find(category); data != nullptr && !data->empty()) {
            published.reset(DataMap_Create());
            // The data is parsed into a map of its own because the withdrawal below overwrites the
            // stored bytes.
            published->map->Parse(*data);
            VX_UpdateMySubProfile(category, nullptr);
        }
    }

    // Levels 1 and 3 give 2 + 8 = 10, stored as the text "10"; VX_GetProfileAccess tests the same
    // bits to get them back.
    const unsigned a = (record->bVisibleLevel1 ? kLevel1 : 0) +
                       (record->bVisibleLevel2 ? kLevel2 : 0) +
                       (record->bVisibleLevel3 ? kLevel3 : 0);
    DataMap access;
    access.Set("a", unsignedText(a));
    access.Set("b", unsignedText(record->bFlagB ? 1 : 0));
    access.Set("t", unsignedText(record->bFlagT ? 1 : 0));
    const std::string bytes = access.Serialise();
    userAcl->Set(category, bytes);

    std::string key = "user_acl.";
    key.append(category);
    sendSingleKey(key, bytes);

    // The withdrawal left nothing stored, so the same bytes count as a change again and are really
    // sent. Without it the update would stop at its comparison.
    if (published) {
        VX_UpdateMySubProfile(category, published.get());
    }
}

bool VX_GetProfileAccess(const char* category, VX_USERACLDATA* record) {
    const DataMap* const userAcl = mapOf(MyProfileUserAcl());
    if (userAcl == nullptr || category == nullptr || record == nullptr) {
        return false;
    }
    const std::string* const stored = userAcl->Find(category);
    // A category without a stored setting gets its default, so this read can also write the map
    // and send an update.
    if (stored == nullptr || stored->empty()) {
        return VX_GetDefaultProfileAccess(category, record);
    }
    const OwnedMap access(DataMap_Create());
    access->map->Parse(*stored);
    const auto present = [&access](const char* key) {
        return DataMap_GetValue(access.get(), key, nullptr, nullptr);
    };
    // Only keys that are present set their fields and flags; the other fields keep what the caller
    // had in them.
    record->uFlags = 0;
    if (present("a")) {
        const auto bits = static_cast<unsigned>(DataMap_GetInt(access.get(), "a"));
        record->bVisibleLevel1 = (bits & kLevel1) != 0;
        record->bVisibleLevel2 = (bits & kLevel2) != 0;
        record->bVisibleLevel3 = (bits & kLevel3) != 0;
        record->uFlags |= VX_USERACLDATA::kA;
    }
    if (present("b")) {
        record->bFlagB = DataMap_GetInt(access.get(), "b") != 0;
        record->uFlags |= VX_USERACLDATA::kB;
    }
    if (present("t")) {
        record->bFlagT = DataMap_GetInt(access.get(), "t") != 0;
        record->uFlags |= VX_USERACLDATA::kT;
    }
    return record->uFlags != 0;
}

bool VX_GetDefaultProfileAccess(const char* category, VX_USERACLDATA* record) {
    if (category == nullptr || record == nullptr) {
        return false;
    }
    for (const AccessDefault& entry : kAccessDefaults) {
        if (entry.category != category) {
            continue;
        }
        record->uFlags = 0;
        record->bVisibleLevel1 = (entry.a & kLevel1) != 0;
        record->bVisibleLevel2 = (entry.a & kLevel2) != 0;
        record->bVisibleLevel3 = (entry.a & kLevel3) != 0;
        record->bFlagB = entry.b;
        record->bFlagT = entry.t;
        // Storing the default means the next VX_GetProfileAccess finds an entry and no longer
        // comes here. An unknown category returns false with the record untouched.
        VX_SetProfileAccess(category, record);
        return true;
    }
    return false;
}

} // namespace api
