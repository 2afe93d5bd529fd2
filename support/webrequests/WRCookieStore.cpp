/*
 * Holds cookies in memory and hands out those that fit a URL. setCookies replaces cookies by
 * identity, and the two reading methods first drop what has expired. One mutex guards the list,
 * and results are copies that stay valid after it is released.
 */
#include "support/webrequests/WRCookieStore.h"

#include <algorithm>

namespace webrequests {

WRCookieStore& WRCookieStore::shared() {
    static WRCookieStore store;
    return store;
}

// The caller must hold the mutex; it is not recursive, so locking it again here would deadlock.
void WRCookieStore::dropExpired(WRDate now) {
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [now](const WRCookie& c) { return c.isExpired(now); }),
                   cookies_.end());
}

void WRCookieStore::setCookies(const std::vector<WRCookie>& cookies, const QUrl& url) {
    (void)url; // each cookie was made for the URL and carries its domain already
    const WRDate now = WRHTTPUtilities::now();
    const std::lock_guard lock(mutex_);
    for (const WRCookie& cookie : cookies) {
        auto old = std::find_if(cookies_.begin(), cookies_.end(),
                                [&](const WRCookie& c) { return c.sameIdentity(cookie); });
        WRCookie kept = cookie;
        if (old != cookies_.end()) {
            // A replacement keeps the first creation time, so updating a cookie's value does not
            // move it behind others with equally long paths.
            kept.creationTime = old->creationTime;
            cookies_.erase(old);
        }
        // The twin is already erased at this point, so an expired cookie acts as a deletion.
        if (!kept.isExpired(now)) {
            cookies_.push_back(std::move(kept));
        }
    }
}

std::vector<WRCookie> WRCookieStore::cookiesForURL(const QUrl& url) {
    const std::lock_guard lock(mutex_);
    dropExpired(WRHTTPUtilities::now());
    std::vector<WRCookie> found;
    for (const WRCookie& cookie : cookies_) {
        if (cookie.matchesURL(url)) {
            found.push_back(cookie);
        }
    }
    // "/docs/a" (7 characters) goes before "/docs" (5), so the more specific cookie comes first.
    // The stable sort leaves full ties in their stored order.
    std::stable_sort(found.begin(), found.end(), [](const WRCookie& a, const WRCookie& b) {
        if (a.path.size() != b.path.size()) {
            return a.path.size() > b.path.size();
        }
        return a.creationTime < b.creationTime;
    });
    return found;
}

void WRCookieStore::deleteCookie(const WRCookie& cookie) {
    const std::lock_guard lock(mutex_);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const WRCookie& c) { return c.sameIdentity(cookie); }),
                   cookies_.end());
}

std::vector<WRCookie> WRCookieStore::allCookies() {
    const std::lock_guard lock(mutex_);
    dropExpired(WRHTTPUtilities::now());
    return cookies_;
}

void WRCookieStore::removeAllCookies() {
    const std::lock_guard lock(mutex_);
    cookies_.clear();
}

} // namespace webrequests
