#pragma once

#include "support/webrequests/WRCookie.h"

#include <vector>

namespace webrequests {

// The cookies that requests of this process received: the request class's session cookies.
// Safe from any thread.
class WRSessionCookies final {
public:
    WRSessionCookies() = delete;

    [[nodiscard]] static std::vector<WRCookie> sessionCookies();
    // Deletes every cookie of the old list from the cookie store, then keeps the new list.
    static void setSessionCookies(std::vector<WRCookie> cookies);
    // Replaces the cookie of the same name, domain and path, or appends.
    static void addSessionCookie(const WRCookie& cookie);
};

} // namespace webrequests
