#pragma once

#include <string>
#include <string_view>

struct ServiceHandle;

namespace account {

// The user name as sign-in stores it and signs in with: lower-cased.
[[nodiscard]] std::string lowerCasedUserName(std::string_view typed);

// Hands a user name (already lower-cased) and a password to the account. When the account
// held another user name, the data store is reset first, so that the new user does not see
// the previous user's data. An empty password leaves the account's password as it is.
// Returns the digest of a password applied (32 lower-case hexadecimal digits), else empty.
std::string applyCredentials(ServiceHandle* service, const std::string& userName,
                             const std::string& password);

// The remembered password after a save: emptied when remember-me is off, the new digest when
// a password was typed, else left as it is (a remembered password survives a save with an
// empty password field).
void storeRememberedPassword(bool rememberMe, const std::string& password,
                             const std::string& digest);

} // namespace account
