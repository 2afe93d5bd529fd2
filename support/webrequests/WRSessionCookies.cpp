/*
 * Keeps one process-wide list of cookies behind a single recursive lock. Readers get a copy, so
 * they can walk it while other threads change the list.
 */
#include "support/webrequests/WRSessionCookies.h"

#include "support/webrequests/WRCookieStore.h"

#include <algorithm>
#include <mutex>

namespace webrequests {
namespace {

std::recursive_mutex sessionCookiesLock;
std::vector<WRCookie>& list() {
    static std::vector<WRCookie> cookies;
    return cookies;
}

} // namespace

std::vector<WRCookie> WRSessionCookies::sessionCookies() {
    const std::lock_guard lock(sessionCookiesLock);
    return list();
}

void WRSessionCookies::setSessionCookies(std::vector<WRCookie> cookies) {
    const std::lock_guard lock(sessionCookiesLock);
    // The old list is the record of what to delete, so this runs before the list is overwritten.
    // The store is called with the lock still held.
    for (const WRCookie& old : list()) {
        WRCookieStore::shared().deleteCookie(old);
    }
    list() = std::move(cookies);
}

void WRSessionCookies::addSessionCookie(const WRCookie& cookie) {
    const std::lock_guard lock(sessionCookiesLock);
    auto& cookies = list();
    auto same = std::find_if(cookies.begin(), cookies.end(),
                             [&](const WRCookie& c) { return c.sameIdentity(cookie); });
    // A replaced cookie moves to the end: adding a new A to [A, B] gives [B, A].
    if (same != cookies.end()) {
        cookies.erase(same);
    }
    cookies.push_back(cookie);
}

} // namespace webrequests
