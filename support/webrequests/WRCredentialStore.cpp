/*
 * Picks the credential store that requests share and implements the one kept in memory. shared()
 * returns the store bound by setShared, or else the keychain one. The memory store maps each
 * protection space to one credential under a mutex and returns copies.
 */
#include "support/webrequests/WRCredentialStore.h"

#include "support/webrequests/WRKeychainCredentialStore.h"

#include <atomic>

namespace webrequests {
namespace {

std::atomic<WRCredentialStore*> boundStore{nullptr};

} // namespace

WRCredentialStore& WRCredentialStore::shared() {
    // Made on the first call, even if another store is bound by then.
    static WRKeychainCredentialStore keychain;
    WRCredentialStore* bound = boundStore.load(std::memory_order_acquire);
    return bound != nullptr ? *bound : keychain;
}

void WRCredentialStore::setShared(WRCredentialStore* store) {
    // The release pairs with the acquire in shared(), so a thread that sees the pointer also sees
    // the store fully built. The pointer is not owned.
    boundStore.store(store, std::memory_order_release);
}

std::optional<WRStoredCredential>
WRMemoryCredentialStore::defaultCredential(const WRProtectionSpace& space) {
    const std::lock_guard lock(mutex_);
    const auto found = credentials_.find(space);
    if (found == credentials_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void WRMemoryCredentialStore::setDefaultCredential(const WRStoredCredential& credential,
                                                   const WRProtectionSpace& space) {
    const std::lock_guard lock(mutex_);
    // Replaces the credential already held for the space, if there is one.
    credentials_[space] = credential;
}

void WRMemoryCredentialStore::removeDefaultCredential(const WRProtectionSpace& space) {
    const std::lock_guard lock(mutex_);
    credentials_.erase(space);
}

} // namespace webrequests
