/*
 * Holds two process-wide lists of credentials, one for servers and one for proxies, behind one
 * recursive mutex. The public methods take the mutex and pass the right list to the helpers store
 * and removeFirst, which do no locking of their own. The getters return copies of the list, though
 * the copied records still share the same credentials and authentication objects. Because the
 * mutex is recursive, a caller may hold lock() around several calls to make them one step.
 */
#include "support/webrequests/WRSessionCredentials.h"

#include <algorithm>

namespace webrequests {
namespace {

std::vector<WRSessionCredentialRecord>& serverList() {
    static std::vector<WRSessionCredentialRecord> list;
    return list;
}

std::vector<WRSessionCredentialRecord>& proxyList() {
    static std::vector<WRSessionCredentialRecord> list;
    return list;
}

// Records match by the address of the credentials object, not by its content, so two objects with
// equal content both stay. Null equals null here, so a record without credentials replaces an
// earlier one without them. The caller must hold the lock.
void store(std::vector<WRSessionCredentialRecord>& list, WRSessionCredentialRecord record) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const WRSessionCredentialRecord& r) {
                                  return r.credentials == record.credentials;
                              }),
               list.end());
    list.push_back(std::move(record));
}

void removeFirst(std::vector<WRSessionCredentialRecord>& list,
                 const std::shared_ptr<const WRCredentials>& credentials) {
    // store leaves at most one record for a credentials object, so the first match is the only
    // one. An unknown object changes nothing.
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const WRSessionCredentialRecord& r) {
            return r.credentials == credentials;
        });
    if (found != list.end()) {
        list.erase(found);
    }
}

} // namespace

std::recursive_mutex& WRSessionCredentials::lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<WRSessionCredentialRecord> WRSessionCredentials::sessionCredentialsStore() {
    const std::lock_guard guard(lock());
    return serverList();
}

std::vector<WRSessionCredentialRecord> WRSessionCredentials::sessionProxyCredentialsStore() {
    const std::lock_guard guard(lock());
    return proxyList();
}

void WRSessionCredentials::storeAuthenticationCredentialsInSessionStore(
    WRSessionCredentialRecord record) {
    const std::lock_guard guard(lock());
    store(serverList(), std::move(record));
}

void WRSessionCredentials::storeProxyAuthenticationCredentialsInSessionStore(
    WRSessionCredentialRecord record) {
    const std::lock_guard guard(lock());
    store(proxyList(), std::move(record));
}

void WRSessionCredentials::removeAuthenticationCredentialsFromSessionStore(
    const std::shared_ptr<const WRCredentials>& credentials) {
    const std::lock_guard guard(lock());
    removeFirst(serverList(), credentials);
}

void WRSessionCredentials::removeProxyAuthenticationCredentialsFromSessionStore(
    const std::shared_ptr<const WRCredentials>& credentials) {
    const std::lock_guard guard(lock());
    removeFirst(proxyList(), credentials);
}

void WRSessionCredentials::clearServerStore() {
    const std::lock_guard guard(lock());
    serverList().clear();
}

void WRSessionCredentials::reset() {
    const std::lock_guard guard(lock());
    serverList().clear();
    proxyList().clear();
}

} // namespace webrequests
