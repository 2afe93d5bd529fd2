#pragma once

#include "support/webrequests/WRHTTPMessage.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webrequests {

// What a request answers a challenge with. Records are shared by pointer: the session stores
// find and remove them by identity.
struct WRCredentials {
    std::string username;
    std::string password;
    // The account domain, for schemes that take one.
    std::optional<std::string> domain;
};

inline constexpr const char* kWRAuthenticationSchemeBasic = "Basic";
inline constexpr const char* kWRAuthenticationSchemeDigest = "Digest";
inline constexpr const char* kWRAuthenticationSchemeNTLM = "NTLM";
inline constexpr const char* kWRAuthenticationSchemeNegotiate = "Negotiate";

// One challenge of a "WWW-Authenticate" or "Proxy-Authenticate" field: the scheme and its
// parameters (names lower-cased).
struct WRChallenge {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> parameters;

    [[nodiscard]] std::optional<std::string> parameter(std::string_view name) const;

    // Every challenge of the fields' values, in order.
    [[nodiscard]] static std::vector<WRChallenge> parse(const std::vector<std::string>& values);
};

// An authentication made from a 401 or 407 response: the scheme chosen from the challenges,
// its realm, whether credentials sent with it were refused, and how credentials go into a
// request. Basic and Digest (MD5, MD5-sess; qop "auth") are applied here; other schemes are
// recognised but cannot be applied. Safe from any thread.
class WRAuthentication final {
public:
    enum class Validity { Valid, BadUserName, BadPassword, Other };

    // From the response's challenges (server or proxy fields); none without a challenge. The
    // strongest scheme wins: Digest, then Basic, then any other.
    [[nodiscard]] static std::shared_ptr<WRAuthentication>
    createFromResponse(const WRHTTPResponseMessage& response, bool proxy);

    [[nodiscard]] std::string scheme() const;
    [[nodiscard]] std::optional<std::string> realm() const;
    // Valid, unless credentials applied with it were answered by a new challenge (a stale
    // Digest nonce excepted) or it cannot be applied at all.
    [[nodiscard]] Validity validity() const;
    [[nodiscard]] bool isValid() const { return validity() == Validity::Valid; }
    [[nodiscard]] bool requiresAccountDomain() const;
    [[nodiscard]] bool requiresUserNameAndPassword() const;

    // Tells the object the answer to a request that carried its credentials.
    void update(const WRHTTPResponseMessage& response);

    // Puts the credentials into the message ("Authorization", or "Proxy-Authorization" for a
    // proxy); false when the scheme cannot be applied or the credentials lack a user name.
    bool apply(const WRCredentials& credentials, WRHTTPMessage& message);

    // The Digest client nonce source (tests make it fixed).
    void setClientNonceForTesting(std::string nonce);

private:
    WRAuthentication(WRChallenge challenge, bool proxy);

    [[nodiscard]] std::string digestResponse(const WRCredentials& credentials,
                                             const WRHTTPMessage& message);

    mutable std::mutex mutex_;
    WRChallenge challenge_;
    bool proxy_ = false;
    bool applied_ = false;
    Validity validity_ = Validity::Valid;
    unsigned nonceCount_ = 0;
    std::string fixedClientNonce_;
};

} // namespace webrequests
