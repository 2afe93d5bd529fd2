#pragma once

#include "support/webrequests/WRHTTPUtilities.h"
#include "support/webrequests/WRHeaders.h"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webrequests {

// One HTTP cookie as a "Set-Cookie" field makes it.
struct WRCookie {
    std::string name;
    std::string value;
    // Lower case, without a leading dot.
    std::string domain;
    std::string path = "/";
    // None for a cookie that lasts as long as the session.
    std::optional<WRDate> expires;
    bool secure = false;
    bool httpOnly = false;
    // Sent back only to the very host that set it (no "Domain" attribute, or one that names
    // a single label); a cookie with a domain goes to that domain's subdomains as well.
    bool hostOnly = true;
    WRDate creationTime = 0;

    // Every cookie of the response's "Set-Cookie" fields for the URL, in order; fields that
    // make no cookie, or that name a domain the URL's host is not in, are left out.
    [[nodiscard]] static std::vector<WRCookie> cookiesWithResponseHeaders(const WRHeaders& headers,
                                                                          const QUrl& url);

    // The cookie of one "Set-Cookie" value for the URL; none when the value makes no cookie.
    [[nodiscard]] static std::optional<WRCookie> parse(std::string_view setCookie, const QUrl& url,
                                                       WRDate now);

    // Whether the cookie goes with a request to the URL.
    [[nodiscard]] bool matchesURL(const QUrl& url) const;
    [[nodiscard]] bool isExpired(WRDate now) const { return expires && *expires <= now; }
    // Same name, domain and path: one replaces the other.
    [[nodiscard]] bool sameIdentity(const WRCookie& other) const;

    friend bool operator==(const WRCookie&, const WRCookie&) = default;

    // The date of a cookie's "Expires" attribute, read as loosely as browsers read it.
    [[nodiscard]] static std::optional<WRDate> parseCookieDate(std::string_view text);
    [[nodiscard]] static bool domainMatches(std::string_view host, std::string_view domain);
    [[nodiscard]] static bool pathMatches(std::string_view requestPath,
                                          std::string_view cookiePath);
    [[nodiscard]] static std::string defaultPath(std::string_view requestPath);
};

} // namespace webrequests
