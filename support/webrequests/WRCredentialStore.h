#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace webrequests {

// Where a credential applies: a server's host, port, protocol and realm, or a proxy's host,
// port and realm.
struct WRProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;
    std::string realm;
    bool proxy = false;

    friend bool operator<(const WRProtectionSpace& a, const WRProtectionSpace& b) {
        return std::tie(a.host, a.port, a.protocol, a.realm, a.proxy) <
               std::tie(b.host, b.port, b.protocol, b.realm, b.proxy);
    }
};

struct WRStoredCredential {
    std::string user;
    std::string password;
    friend bool operator==(const WRStoredCredential&, const WRStoredCredential&) = default;
};

// The system's store of permanent credentials, one default credential per protection space.
class WRCredentialStore {
public:
    virtual ~WRCredentialStore() = default;

    [[nodiscard]] virtual std::optional<WRStoredCredential>
    defaultCredential(const WRProtectionSpace& space) = 0;
    virtual void setDefaultCredential(const WRStoredCredential& credential,
                                      const WRProtectionSpace& space) = 0;
    virtual void removeDefaultCredential(const WRProtectionSpace& space) = 0;

    // The store the request class uses: the desktop's secret service unless another was set.
    [[nodiscard]] static WRCredentialStore& shared();
    // Replaces the shared store; nullptr returns to the secret service. The caller keeps the
    // store alive while it is set.
    static void setShared(WRCredentialStore* store);
};

// Credentials kept in memory for the life of the object (tests; a fallback).
class WRMemoryCredentialStore final : public WRCredentialStore {
public:
    [[nodiscard]] std::optional<WRStoredCredential>
    defaultCredential(const WRProtectionSpace& space) override;
    void setDefaultCredential(const WRStoredCredential& credential,
                              const WRProtectionSpace& space) override;
    void removeDefaultCredential(const WRProtectionSpace& space) override;

private:
    std::mutex mutex_;
    std::map<WRProtectionSpace, WRStoredCredential> credentials_;
};

} // namespace webrequests
