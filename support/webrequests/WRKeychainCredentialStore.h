#pragma once

#include "support/webrequests/WRCredentialStore.h"

namespace webrequests {

// Credentials in the desktop's secret service, through the keychain library.
class WRKeychainCredentialStore final : public WRCredentialStore {
public:
    [[nodiscard]] std::optional<WRStoredCredential>
    defaultCredential(const WRProtectionSpace& space) override;
    void setDefaultCredential(const WRStoredCredential& credential,
                              const WRProtectionSpace& space) override;
    void removeDefaultCredential(const WRProtectionSpace& space) override;

    // The secret's key for a protection space.
    [[nodiscard]] static std::string keyFor(const WRProtectionSpace& space);
};

} // namespace webrequests
