/*
 * Turns "Set-Cookie" values into cookies and decides which requests they go back with.
 * cookiesWithResponseHeaders feeds the fields of a response to parse, which splits off the
 * attributes, checks the domain against the URL's host and fills in a default path. matchesURL
 * later applies the same host and path rules to a request URL. Hosts and domains are lower-cased
 * on the way in, so the comparisons can be exact.
 */
#include "support/webrequests/WRCookie.h"

#include <QHostAddress>

#include <array>
#include <charconv>
#include <limits>

namespace webrequests {
namespace {

std::string hostOf(const QUrl& url) {
    return wrLowercase(url.host(QUrl::FullyEncoded).toStdString());
}

// A URL without a path asks for the root, so it is matched as "/".
std::string pathOf(const QUrl& url) {
    std::string path = url.path(QUrl::FullyEncoded).toStdString();
    return path.empty() ? "/" : path;
}

bool isIpAddress(std::string_view host) {
    QHostAddress address;
    return address.setAddress(QString::fromUtf8(host.data(), qsizetype(host.size())));
}

// The colon (0x3a) falls between the ranges, so "08:49:37" stays one token, while the hyphen is a
// delimiter and splits "06-Nov-94" into three.
bool isDelimiter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) ||
           (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Walks the tokens in whatever order they come and gives each to the first field still unset that
// accepts it: time, day, month, then year. In "Sun, 06 Nov 1994 08:49:37 GMT" the weekday fits
// nothing and is passed over, 06 becomes the day, Nov month 11, 1994 the year, and the last number
// group the time. The result is none if a field stays unset or is out of range.
std::optional<WRDate> WRCookie::parseCookieDate(std::string_view text) {
    // The token walk of RFC 6265 section 5.1.1.
    std::optional<std::array<int, 3>> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDelimiter(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !isDelimiter(text[at])) {
            ++at;
        }
        const std::string_view token = text.substr(start, at - start);
        if (token.empty()) {
            continue;
        }
        // A time is three groups of one or two digits joined by colons. Text after the third group
        // is ignored, but a third digit in a group rejects the token as a time.
        if (!time) {
            int parts[3] = {};
            int count = 0;
            std::size_t p = 0;
            bool ok = true;
            while (count < 3 && ok) {
                std::size_t q = p;
                while (q < token.size() && token[q] >= '0' && token[q] <= '9') {
                    ++q;
                }
                ok = q > p && q - p <= 2;
                if (ok) {
                    std::from_chars(token.data() + p, token.data() + q, parts[count]);
                    ++count;
                    p = q;
                    if (count < 3) {
                        ok = p < token.size() && token[p] == ':';
                        ++p;
                    }
                }
            }
            if (ok && count == 3) {
                time = std::array<int, 3>{parts[0], parts[1], parts[2]};
                continue;
            }
        }
        // Only the leading digits count, so a token may end in other characters. Their number
        // tells day from year: 1994 has four digits and cannot be a day, while in "06-Nov-94" the
        // day is already taken when 94 arrives, so that becomes the year.
        std::size_t digits = 0;
        while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') {
            ++digits;
        }
        if (!day && digits >= 1 && digits <= 2) {
            int value = 0;
            std::from_chars(token.data(), token.data() + digits, value);
            day = value;
            continue;
        }
        if (!month && token.size() >= 3) {
            static constexpr std::array<std::string_view, 12> months = {
                "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
            // Three letters decide, in either case, so "November" and "NOV" both give 11.
            const std::string prefix = wrLowercase(token.substr(0, 3));
            const auto found = std::find(months.begin(), months.end(), prefix);
            if (found != months.end()) {
                month = static_cast<int>(found - months.begin()) + 1;
                continue;
            }
        }
        if (!year && digits >= 2 && digits <= 4) {
            int value = 0;
            std::from_chars(token.data(), token.data() + digits, value);
            year = value;
            continue;
        }
    }
    if (!time || !day || !month || !year) {
        return std::nullopt;
    }
    // Two-digit years are split at 70: 94 becomes 1994 and 24 becomes 2024. A three-digit year
    // such as 150 is left as it is and fails the lower limit of 1601 below.
    int y = *year;
    if (y >= 70 && y <= 99) {
        y += 1900;
    } else if (y >= 0 && y <= 69) {
        y += 2000;
    }
    const auto [h, m, s] = *time;
    if (*day < 1 || *day > 31 || y < 1601 || h > 23 || m > 59 || s > 59) {
        return std::nullopt;
    }
    static constexpr std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Room for the widest numbers the compiler can imagine, so that nothing is ever cut.
    char formatted[96] = {};
    // The fields are written out in one fixed form, such as "06 Nov 1994 08:49:37 GMT", so that
    // the shared date parser does the calendar arithmetic.
    std::snprintf(formatted, sizeof formatted, "%02d %s %04d %02d:%02d:%02d GMT", *day,
                  names[static_cast<std::size_t>(*month - 1)], y, h, m, s);
    return WRHTTPUtilities::dateFromRFC1123String(formatted);
}

bool WRCookie::domainMatches(std::string_view host, std::string_view domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !isIpAddress(host);
}

bool WRCookie::pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) {
        return true;
    }
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    // The request path is longer than the cookie path here, so the index is in range. The slash
    // keeps "/docs" from matching "/docsearch" while it still matches "/docs/a".
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// The directory of the request path without its final slash: "/a/b/c" gives "/a/b" and "/a" gives
// "/".
std::string WRCookie::defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return "/";
    }
    const std::size_t last = requestPath.rfind('/');
    if (last == 0) {
        return "/";
    }
    return std::string(requestPath.substr(0, last));
}

std::optional<WRCookie> WRCookie::parse(std::string_view setCookie, const QUrl& url, WRDate now) {
    const std::string host = hostOf(url);
    if (host.empty()) {
        return std::nullopt;
    }
    const std::size_t end = setCookie.find(';');
    const std::string_view pair = setCookie.substr(0, end);
    // The first equals sign splits the pair, so the value may contain more of them. A pair with no
    // equals sign or with an empty name makes no cookie.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    WRCookie cookie;
    cookie.name = std::string(wrTrim(pair.substr(0, equals)));
    cookie.value = std::string(wrTrim(pair.substr(equals + 1)));
    if (cookie.name.empty()) {
        return std::nullopt;
    }
    cookie.creationTime = now;
    std::optional<WRDate> expires;
    std::optional<WRDate> maxAgeExpiry;
    std::string domainAttribute;
    std::string pathAttribute;
    std::string_view attributes = end == std::string_view::npos ? "" : setCookie.substr(end + 1);
    // Each pass cuts one attribute off the front. A repeated attribute overrides the earlier one,
    // except that an unreadable date, a Max-Age that is not a number or an empty domain leaves the
    // earlier value in place. Unknown names are ignored.
    while (!attributes.empty()) {
        const std::size_t next = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? "" : attributes.substr(next + 1);
        const std::size_t eq = attribute.find('=');
        const std::string name = wrLowercase(wrTrim(attribute.substr(0, eq)));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : wrTrim(attribute.substr(eq + 1));
        if (name == "expires") {
            if (const std::optional<WRDate> date = parseCookieDate(value)) {
                expires = date;
            }
        } else if (name == "max-age") {
            const bool negative = !value.empty() && value.front() == '-';
            const std::string_view digits = negative ? value.substr(1) : value;
            if (allDigits(digits)) {
                double seconds = 0;
                std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
                // Zero or a negative age gives the lowest possible date, so the cookie counts as
                // expired at any time and its arrival deletes a stored twin. "Max-Age=3600" gives
                // now + 3600.
                maxAgeExpiry =
                    negative || seconds <= 0 ? -std::numeric_limits<double>::max() : now + seconds;
            }
        } else if (name == "domain") {
            std::string_view domain = value;
            if (!domain.empty() && domain.front() == '.') {
                domain.remove_prefix(1);
            }
            if (!domain.empty()) {
                domainAttribute = wrLowercase(domain);
            }
        } else if (name == "path") {
            pathAttribute = std::string(value);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    // Max-Age wins over Expires, whichever comes first in the field.
    cookie.expires = maxAgeExpiry ? maxAgeExpiry : expires;
    if (!domainAttribute.empty()) {
        // Without a list of public suffixes a single-label domain (a top-level name) is taken
        // only from that very host.
        const bool singleLabel = domainAttribute.find('.') == std::string::npos;
        if (!domainMatches(host, domainAttribute) || (singleLabel && domainAttribute != host)) {
            return std::nullopt;
        }
        cookie.domain = domainAttribute;
        // Any domain named clears the host-only flag, the host's own name too; a single label
        // stands for a public suffix, which may only ever name its own host.
        cookie.hostOnly = singleLabel;
    } else {
        cookie.domain = host;
        cookie.hostOnly = true;
    }
    // A path that does not start with a slash is treated as if none was given.
    cookie.path = !pathAttribute.empty() && pathAttribute.front() == '/' ? pathAttribute
                                                                         : defaultPath(pathOf(url));
    return cookie;
}

std::vector<WRCookie> WRCookie::cookiesWithResponseHeaders(const WRHeaders& headers,
                                                           const QUrl& url) {
    std::vector<WRCookie> cookies;
    // One time serves the whole response, so its cookies have equal creation times and the store's
    // stable sort can keep their order.
    const WRDate now = WRHTTPUtilities::now();
    for (const std::string& field : headers.values("Set-Cookie")) {
        if (std::optional<WRCookie> cookie = parse(field, url, now)) {
            cookies.push_back(std::move(*cookie));
        }
    }
    return cookies;
}

// Expiry is not checked here; callers drop expired cookies themselves.
bool WRCookie::matchesURL(const QUrl& url) const {
    const std::string host = hostOf(url);
    if (host.empty()) {
        return false;
    }
    if (hostOnly ? host != domain : !domainMatches(host, domain)) {
        return false;
    }
    if (!pathMatches(pathOf(url), path)) {
        return false;
    }
    return !secure || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
}

// The value, flags and expiry are left out, so a new value or an expired date still finds the
// cookie it is meant to replace.
bool WRCookie::sameIdentity(const WRCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
}

} // namespace webrequests
