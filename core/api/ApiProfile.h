#pragma once

#include "core/api/Records.h"

#include <string_view>

struct DataMapHandle;

namespace api {

// The user's own profile maps, held by the data store and published as the 64-bit values
// of "my_profile/user_data" and "my_profile/user_acl"; null when the variable holds none.
[[nodiscard]] DataMapHandle* MyProfileUserData();
[[nodiscard]] DataMapHandle* MyProfileUserAcl();

// Stores the category's data ("ext", "loc", "cal", "vxlonline" or "vxloffline"; others are
// ignored) serialised in the user's profile data. Only a change is sent, as the single key
// "user_data.<category>", and announced with "my_profile/user_data/updated". A null or empty
// map withdraws the category's data.
void VX_UpdateMySubProfile(const char* category, DataMapHandle* map);

// Hands the map to the protocol client's "Connection/SendSubProfileUpdate".
void VX_SendSubProfileUpdate(DataMapHandle* map);

// Stores and sends the category's access record. Data already published under the category
// is withdrawn first and published again afterwards, so that the server applies the new
// access to it.
void VX_SetProfileAccess(const char* category, const VX_USERACLDATA* record);

// Reads the category's access record; uFlags tells which of "a", "b" and "t" it held. A
// category without a record gets its default, stored and sent. False without the access map,
// or when nothing could be read or made.
bool VX_GetProfileAccess(const char* category, VX_USERACLDATA* record);

// Fills, stores and sends the category's default access (uFlags 0); false for a category
// that has none.
bool VX_GetDefaultProfileAccess(const char* category, VX_USERACLDATA* record);

// Sets one path of the user's profile data ("extgroup.12" sets key "12" of the nested map
// "extgroup"; an empty stored value removes it) and sends the single key
// "user_data.<path>" with the sent value.
void StoreAndSendProfileValue(std::string_view path, std::string_view stored,
                              std::string_view sent);

} // namespace api
