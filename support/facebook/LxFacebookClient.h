#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace facebook {

// The Facebook client as the sign-in helper uses it: a token for a list of permissions (from
// the cache when allowed), the token, a Graph request with it, and forgetting it.
class LxFacebookClient {
public:
    virtual ~LxFacebookClient() = default;

    // No list (as opposed to an empty one) asks for no scope at all.
    virtual void getAccessTokenForPermissions(const std::optional<QStringList>& permissions,
                                              bool cached) = 0;
    [[nodiscard]] virtual std::optional<QString> accessToken() const = 0;
    // GET of the Graph path with the token.
    virtual void sendRequest(const QString& path) = 0;
    // Drops the token and its cached copy.
    virtual void invalidateCachedToken() = 0;

protected:
    LxFacebookClient() = default;
    LxFacebookClient(const LxFacebookClient&) = default;
    LxFacebookClient& operator=(const LxFacebookClient&) = default;
};

} // namespace facebook
