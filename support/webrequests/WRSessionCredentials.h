#pragma once

#include "support/webrequests/WRAuthentication.h"

#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webrequests {

// Credentials that worked once, kept for the life of the process so that later requests to
// the same server or proxy send them at once.
struct WRSessionCredentialRecord {
    // The authentication they were applied with; none for a plain Basic success.
    std::shared_ptr<WRAuthentication> authentication;
    std::shared_ptr<const WRCredentials> credentials;
    // Server records:
    QUrl url;
    std::optional<std::string> authenticationRealm;
    // Proxy records:
    std::string host;
    int port = 0;
    std::string authenticationScheme;
};

// The two class-wide lists of session credentials (servers, proxies), guarded by the
// session-credentials lock (recursive).
class WRSessionCredentials final {
public:
    WRSessionCredentials() = delete;

    [[nodiscard]] static std::recursive_mutex& lock();

    [[nodiscard]] static std::vector<WRSessionCredentialRecord> sessionCredentialsStore();
    [[nodiscard]] static std::vector<WRSessionCredentialRecord> sessionProxyCredentialsStore();

    // Drops any record holding the same credentials object, then appends.
    static void storeAuthenticationCredentialsInSessionStore(WRSessionCredentialRecord record);
    static void storeProxyAuthenticationCredentialsInSessionStore(WRSessionCredentialRecord record);

    // Drops the first record whose credentials are that very object.
    static void removeAuthenticationCredentialsFromSessionStore(
        const std::shared_ptr<const WRCredentials>& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(
        const std::shared_ptr<const WRCredentials>& credentials);

    // Empties the server list (the proxy list stays).
    static void clearServerStore();
    // Empties both (tests).
    static void reset();
};

} // namespace webrequests
