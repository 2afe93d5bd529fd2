#pragma once

#include "support/webrequests/WRCookie.h"

#include <QUrl>

#include <mutex>
#include <vector>

namespace webrequests {

// The process's cookie jar, shared by every request that uses cookie persistence. Keeps
// cookies as RFC 6265 stores them: one per name, domain and path, the newest replacing the
// older; expired cookies are dropped. Safe from any thread.
class WRCookieStore final {
public:
    // The process-wide store.
    [[nodiscard]] static WRCookieStore& shared();

    WRCookieStore() = default;
    WRCookieStore(const WRCookieStore&) = delete;
    WRCookieStore& operator=(const WRCookieStore&) = delete;

    // Stores the cookies a response to the URL set; an expired one removes its stored twin.
    void setCookies(const std::vector<WRCookie>& cookies, const QUrl& url);
    // The cookies that go with a request to the URL: longer paths first, then older ones.
    [[nodiscard]] std::vector<WRCookie> cookiesForURL(const QUrl& url);
    void deleteCookie(const WRCookie& cookie);
    [[nodiscard]] std::vector<WRCookie> allCookies();
    void removeAllCookies();

private:
    void dropExpired(WRDate now);

    std::mutex mutex_;
    std::vector<WRCookie> cookies_;
};

} // namespace webrequests
