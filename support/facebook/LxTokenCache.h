#pragma once

#include "support/facebook/LxAuthenticationToken.h"

#include <optional>

namespace facebook {

// The token kept across runs in the user defaults, under three keys: the token text, its
// expiry (absent when it has none) and its comma-joined permissions.
class LxTokenCache final {
public:
    static constexpr const char* kTokenKey = "FBAStoreccessToken";
    static constexpr const char* kExpiryKey = "FBStoreTokenExpiry";
    static constexpr const char* kPermissionsKey = "FBStoreAccessPermissions";

    // The stored token when both texts are there. A stored expiry that cannot be read counts
    // as passed, so that the token is asked for again rather than trusted for ever.
    [[nodiscard]] static std::optional<LxAuthenticationToken> read();
    static void write(const LxAuthenticationToken& token);
    static void remove();
};

} // namespace facebook
