// Authentication: credentials before a challenge, the credential step after a 401 or 407,
// the session stores, the system credential store and asking the delegate.

#include "support/webrequests/WRHTTPRequest.h"

#include "support/webrequests/WRSessionCookies.h"

#include "platform/dispatch/MainQueue.h"

namespace webrequests {
namespace {

// Only one request at a time looks for or asks for credentials, so that a second request
// that meets the same challenge finds the first one's answer in the session store.
std::recursive_mutex& delegateAuthenticationLock() {
    // The mutex is a function-local static, so it is built on first use and shared by the whole
    // process. Both the server and the proxy step take it, and both take it while already holding
    // their own cancelledLock_; keep that order.
    static std::recursive_mutex mutex;
    return mutex;
}

int portOrZero(const QUrl& url) {
    const int port = url.port();
    return port < 0 ? 0 : port;
}

// The account domain of a scheme that takes one: the given domain, else the part before a
// backslash in the user name (which then loses it), else the fallback.
std::string accountDomain(const std::optional<std::string>& given, std::string& user,
                          const std::optional<std::string>& fallback) {
    // An empty domain counts as not given, so the user name is still examined.
    if (given && !given->empty()) {
        return *given;
    }
    const std::size_t slash = user.find('\\');
    // Exactly one backslash is needed for a split. CORP\ann gives the domain CORP and leaves ann
    // as the user, while a\b\c has two, stays whole and takes the fallback.
    if (slash != std::string::npos && user.find('\\', slash + 1) == std::string::npos) {
        std::string domain = user.substr(0, slash);
        user = user.substr(slash + 1);
        return domain;
    }
    return fallback.value_or("");
}

} // namespace

void WRHTTPRequest::addBasicAuthenticationHeaderWithUsername(const std::string& username,
                                                             const std::string& password) {
    // applyAuthorizationHeader calls this with cancelledLock_ already held, so that mutex has to
    // be recursive.
    const std::lock_guard lock(cancelledLock_);
    requestHeaders_.set("Authorization",
                        "Basic " + WRHTTPUtilities::base64forText(username + ":" + password));
    authenticationScheme_ = kWRAuthenticationSchemeBasic;
}

// Adds credentials before any challenge. The Basic form is written to requestHeaders_, while a
// stored authentication object writes straight into request_, so request_ must exist before this
// runs if session records are to be used.
void WRHTTPRequest::applyAuthorizationHeader() {
    const std::lock_guard lock(cancelledLock_);
    if (!shouldPresentCredentialsBeforeChallenge_) {
        return;
    }
    // An Authorization header that is already present wins over both the request's own credentials
    // and the session store. The proxy part below runs either way.
    if (!requestHeaders_.contains("Authorization")) {
        // The request's own name and password go out unasked only for the Basic scheme, and not
        // once leftOriginalOrigin_ is set. The session store can still serve such a request,
        // because its records are matched against the current url_.
        if (username_ && password_ && authenticationScheme_ == kWRAuthenticationSchemeBasic &&
            !leftOriginalOrigin_) {
            addBasicAuthenticationHeaderWithUsername(*username_, *password_);
        } else if (useSessionPersistence_) {
            if (const std::optional<WRSessionCredentialRecord> record =
                    findSessionAuthenticationCredentials()) {
                // Records made by rememberBasicCredentials carry no authentication object, just a
                // name and password. For those the Basic header is built in the else branch.
                if (record->authentication) {
                    if (request_ &&
                        record->authentication->apply(*record->credentials, *request_)) {
                        authenticationScheme_ = record->authenticationScheme;
                    } else {
                        // A record that could not be applied is dropped, so that later requests do
                        // not pick it up and fail in the same way.
                        WRSessionCredentials::removeAuthenticationCredentialsFromSessionStore(
                            record->credentials);
                    }
                } else {
                    addBasicAuthenticationHeaderWithUsername(record->credentials->username,
                                                             record->credentials->password);
                }
            }
        }
    }
    if (useSessionPersistence_) {
        if (const std::optional<WRSessionCredentialRecord> record =
                findSessionProxyAuthenticationCredentials()) {
            // For a proxy, a record without an authentication object is of no use and is dropped
            // too, because there is no Basic shortcut here as there is for the server.
            if (!request_ || !record->authentication ||
                !record->authentication->apply(*record->credentials, *request_)) {
                WRSessionCredentials::removeProxyAuthenticationCredentialsFromSessionStore(
                    record->credentials);
            }
        }
    }
}

// Stores Basic credentials that worked without a challenge. If there was a challenge,
// requestAuthentication_ is set and applyCredentials has the job of storing the record, so this
// returns early.
void WRHTTPRequest::rememberBasicCredentials() {
    if (requestAuthentication_ || authenticationScheme_ != kWRAuthenticationSchemeBasic ||
        !username_ || !password_ || !useSessionPersistence_) {
        return;
    }
    // The guard spans both the search and the store. With two separate locks, two requests
    // finishing together could both find nothing and both add the same record.
    const std::lock_guard guard(WRSessionCredentials::lock());
    for (const WRSessionCredentialRecord& record :
         WRSessionCredentials::sessionCredentialsStore()) {
        // Every success would otherwise add one more copy of the same credentials.
        if (!record.authentication && record.url == url_ &&
            record.credentials->username == *username_ &&
            record.credentials->password == *password_) {
            return;
        }
    }
    // The record gets neither an authentication object nor a realm.
    // findSessionAuthenticationCredentials therefore skips it once authenticationRealm_ is filled
    // from a challenge, and it serves mainly to send Basic credentials ahead of one.
    WRSessionCredentialRecord record;
    record.credentials =
        std::make_shared<const WRCredentials>(WRCredentials{*username_, *password_, std::nullopt});
    record.url = url_;
    record.authenticationScheme = kWRAuthenticationSchemeBasic;
    WRSessionCredentials::storeAuthenticationCredentialsInSessionStore(std::move(record));
}

std::optional<WRSessionCredentialRecord> WRHTTPRequest::findSessionAuthenticationCredentials() {
    const std::lock_guard guard(WRSessionCredentials::lock());
    std::optional<WRSessionCredentialRecord> hostCandidate;
    for (const WRSessionCredentialRecord& record :
         WRSessionCredentials::sessionCredentialsStore()) {
        const bool exact = record.url == url_;
        const bool host = !exact && !hostCandidate &&
                          record.url.host().compare(url_.host(), Qt::CaseInsensitive) == 0 &&
                          record.url.port() == url_.port() &&
                          record.url.scheme().compare(url_.scheme(), Qt::CaseInsensitive) == 0;
        if (!exact && !host) {
            continue;
        }
        // Before a challenge the realm is normally still empty and a record of any realm will do.
        // Afterwards the realm must be equal, and a record without one counts as having an empty
        // realm.
        if (!authenticationRealm_.empty() &&
            record.authenticationRealm.value_or("") != authenticationRealm_) {
            continue;
        }
        // A request with its own name and password accepts only records holding the same pair, so
        // it is not sent out under another account.
        if (username_ && password_ &&
            (record.credentials->username != *username_ ||
             record.credentials->password != *password_)) {
            continue;
        }
        if (exact) {
            return record;
        }
        // Set only after the realm and account checks, so a host match that fails them does not
        // take the place of a later one that passes.
        hostCandidate = record;
    }
    // The result is a copy, or empty if nothing matched, so it stays usable after the guard is
    // released and the store changes.
    return hostCandidate;
}

std::optional<WRSessionCredentialRecord>
WRHTTPRequest::findSessionProxyAuthenticationCredentials() {
    // Proxy records are matched on host and port alone; neither realm nor account name plays a
    // part.
    const std::lock_guard guard(WRSessionCredentials::lock());
    for (const WRSessionCredentialRecord& record :
         WRSessionCredentials::sessionProxyCredentialsStore()) {
        if (record.host == proxyHost_ && record.port == proxyPort_) {
            return record;
        }
    }
    return std::nullopt;
}

// Takes the first source that has both a name and a password: the URL, the owning request, this
// request, then the credential store. The parts are not mixed, so a URL with a name but no
// password is passed over entirely. Returns null if no source is complete.
std::shared_ptr<const WRCredentials> WRHTTPRequest::findCredentials() {
    std::optional<std::string> user;
    std::optional<std::string> pass;
    const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest();
    // Full decoding turns percent escapes into the real characters, so p%40ss in the URL is used
    // as p@ss.
    const QString urlUser = url_.userName(QUrl::FullyDecoded);
    const QString urlPassword = url_.password(QUrl::FullyDecoded);
    if (!urlUser.isEmpty() && !urlPassword.isEmpty()) {
        user = urlUser.toStdString();
        pass = urlPassword.toStdString();
    } else if (owner && owner->username() && owner->password()) {
        user = owner->username();
        pass = owner->password();
    } else if (username_ && password_) {
        user = username_;
        pass = password_;
    } else if (useKeychainPersistence_) {
        // The lookup uses authenticationRealm_, so the realm has to be taken from the challenge
        // first, as attemptToApplyCredentialsAndResume does.
        if (const std::optional<WRStoredCredential> saved =
                savedCredentials(url_.host().toStdString(), portOrZero(url_),
                                 url_.scheme().toStdString(), authenticationRealm_)) {
            user = saved->user;
            pass = saved->password;
        }
    }
    std::optional<std::string> domain;
    if (requestAuthentication_ && requestAuthentication_->requiresAccountDomain()) {
        std::string name = user.value_or("");
        domain = accountDomain(domain_, name, std::nullopt);
        // The name is written back only if there was one. Otherwise a missing user would become an
        // empty string and get past the null check below.
        if (user) {
            user = name;
        }
    }
    if (!user || !pass) {
        return nullptr;
    }
    return std::make_shared<const WRCredentials>(WRCredentials{*user, *pass, domain});
}

// Works like findCredentials with different sources: the owning request, this request's proxy
// fields, then either the server account for NTLM or the credential store. The store is consulted
// whatever useKeychainPersistence_ says; for proxies that flag decides only whether credentials
// are saved.
std::shared_ptr<const WRCredentials> WRHTTPRequest::findProxyCredentials() {
    std::optional<std::string> user;
    std::optional<std::string> pass;
    const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest();
    if (owner && owner->proxyUsername() && owner->proxyPassword()) {
        user = owner->proxyUsername();
        pass = owner->proxyPassword();
    } else if (proxyUsername_ && proxyPassword_) {
        user = proxyUsername_;
        pass = proxyPassword_;
    } else if (proxyAuthenticationScheme_ == kWRAuthenticationSchemeNTLM) {
        user = username_;
        pass = password_;
    } else if (const std::optional<WRStoredCredential> saved =
                   savedCredentialsForProxy(proxyHost_, proxyPort_, proxyAuthenticationRealm_)) {
        user = saved->user;
        pass = saved->password;
    }
    std::optional<std::string> domain;
    if (proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain()) {
        std::string name = user.value_or("");
        // Unlike the server case there is a fallback here: with no proxy domain and no single
        // backslash in the name, the server's domain_ is used.
        domain = accountDomain(proxyDomain_, name, domain_);
        if (user) {
            user = name;
        }
    }
    if (!user || !pass) {
        return nullptr;
    }
    return std::make_shared<const WRCredentials>(WRCredentials{*user, *pass, domain});
}

// Writes the credentials into request_ and, if that works, saves them and keeps them in
// requestCredentials_ for a further round. True means they were applied, not that the server
// accepted them; a later refusal takes them out of the session store again.
bool WRHTTPRequest::applyCredentials(const std::shared_ptr<const WRCredentials>& credentials) {
    // Counted before the checks, so failed attempts count as well. The NTLM limit in
    // attemptToApplyCredentialsAndResume depends on this.
    ++authenticationRetryCount_;
    if (!credentials || !requestAuthentication_ || !request_) {
        return false;
    }
    if (requestAuthentication_->apply(*credentials, *request_)) {
        if (useKeychainPersistence_) {
            saveCredentialsToKeychain(*credentials);
        }
        if (useSessionPersistence_) {
            WRSessionCredentialRecord record;
            // The authentication object is stored with the credentials, so that
            // applyAuthorizationHeader can use it for later requests before they are challenged.
            record.authentication = requestAuthentication_;
            record.credentials = credentials;
            record.url = url_;
            record.authenticationScheme = authenticationScheme_;
            if (!authenticationRealm_.empty()) {
                record.authenticationRealm = authenticationRealm_;
            }
            WRSessionCredentials::storeAuthenticationCredentialsInSessionStore(std::move(record));
        }
        requestCredentials_ = credentials;
        return true;
    }
    WRSessionCredentials::removeAuthenticationCredentialsFromSessionStore(credentials);
    return false;
}

// The proxy counterpart of applyCredentials, with its own retry count. The session record is keyed
// by proxy host and port instead of a URL, which is what findSessionProxyAuthenticationCredentials
// compares.
bool WRHTTPRequest::applyProxyCredentials(const std::shared_ptr<const WRCredentials>& credentials) {
    ++proxyAuthenticationRetryCount_;
    if (!credentials || !proxyAuthentication_ || !request_) {
        return false;
    }
    if (proxyAuthentication_->apply(*credentials, *request_)) {
        if (useKeychainPersistence_) {
            saveProxyCredentialsToKeychain(*credentials);
        }
        if (useSessionPersistence_) {
            WRSessionCredentialRecord record;
            record.authentication = proxyAuthentication_;
            record.credentials = credentials;
            record.host = proxyHost_;
            record.port = proxyPort_;
            record.authenticationScheme = proxyAuthenticationScheme_;
            WRSessionCredentials::storeProxyAuthenticationCredentialsInSessionStore(
                std::move(record));
        }
        proxyCredentials_ = credentials;
        return true;
    }
    WRSessionCredentials::removeProxyAuthenticationCredentialsFromSessionStore(credentials);
    return false;
}

// True means the question has been posted and the caller must return without failing or restarting
// the request. A synchronous request is not asked about and gets false, so its caller goes on to
// fail it.
bool WRHTTPRequest::willAskDelegateForCredentials() {
    if (isSynchronous_) {
        return false;
    }
    // The queue stands in only when there is no delegate at all. A delegate that does not respond
    // to the selector is not replaced by the queue, though the block can still answer.
    WRObject* target = delegate_ != nullptr ? delegate_ : queue_.get();
    if (WRSelectors::authenticationNeededForRequest().respondsTo(target) ||
        authenticationNeededBlock_) {
        askDelegateForCredentials();
        return true;
    }
    return false;
}

bool WRHTTPRequest::willAskDelegateForProxyCredentials() {
    if (isSynchronous_) {
        return false;
    }
    WRObject* target = delegate_ != nullptr ? delegate_ : queue_.get();
    if (WRSelectors::proxyAuthenticationNeededForRequest().respondsTo(target) ||
        proxyAuthenticationNeededBlock_) {
        askDelegateForProxyCredentials();
        return true;
    }
    return false;
}

void WRHTTPRequest::askDelegateForCredentials() {
    // The shared pointer captured by the posted task keeps the request alive until the main thread
    // has run it.
    const std::shared_ptr<WRHTTPRequest> me = self();
    WRRunLoop::postToMain([me] {
        // The target is looked up again on the main thread, since the delegate or queue may have
        // changed since the task was posted.
        WRObject* delegate = me->delegate();
        const std::shared_ptr<WRObject> q = me->queue();
        WRObject* target = delegate != nullptr ? delegate : q.get();
        if (WRSelectors::authenticationNeededForRequest().perform(target, *me)) {
            return;
        }
        // The block is the second choice and runs only if the target did not handle the selector,
        // so the question is not put twice.
        if (const Block block = me->locked(me->authenticationNeededBlock_)) {
            block();
        }
    });
}

void WRHTTPRequest::askDelegateForProxyCredentials() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    WRRunLoop::postToMain([me] {
        WRObject* delegate = me->delegate();
        const std::shared_ptr<WRObject> q = me->queue();
        WRObject* target = delegate != nullptr ? delegate : q.get();
        if (WRSelectors::proxyAuthenticationNeededForRequest().perform(target, *me)) {
            return;
        }
        if (const Block block = me->locked(me->proxyAuthenticationNeededBlock_)) {
            block();
        }
    });
}

// One round of answering a server challenge. Credentials already in use are tried first, then the
// session store, findCredentials and finally the delegate. The round ends in startRequest, in
// failWithError, or in waiting for the delegate, unless the request is already cancelled or
// failed.
void WRHTTPRequest::attemptToApplyCredentialsAndResume() {
    // Declared before the lock, so it is destroyed after it. The request, and with it the mutex,
    // therefore still exists when the lock is released.
    const std::shared_ptr<WRHTTPRequest> me = self();
    std::unique_lock lock(cancelledLock_);
    if (error_ || cancelled_) {
        return;
    }
    // The value 2 selects the proxy step, the same choice continueAfterCredentials makes.
    if (authenticationNeeded_ == 2) {
        lock.unlock();
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    // Read before cancelLoad is called further down. On a pass resumed after the delegate's answer
    // there may be no response, and then the authentication object from the earlier pass is used
    // as it stands.
    const std::optional<WRHTTPResponseMessage> response =
        readStream_ ? readStream_->responseHeader() : std::nullopt;
    if (!requestAuthentication_) {
        if (response) {
            requestAuthentication_ = WRAuthentication::createFromResponse(*response, false);
        }
        if (!requestAuthentication_) {
            cancelLoad();
            failWithError(WRHTTPUtilities::requestError(
                kWRInternalErrorWhileApplyingCredentialsType,
                "Failed to get authentication object from response headers"));
            return;
        }
        authenticationScheme_ = requestAuthentication_->scheme();
    } else if (response) {
        // An existing object is given the new response rather than replaced, so a scheme that
        // needs several rounds keeps its state.
        requestAuthentication_->update(*response);
    }
    // Schemes that take an account domain leave the realm empty, which also switches off the realm
    // filter in the session lookup.
    authenticationRealm_.clear();
    if (!requestAuthentication_->requiresAccountDomain()) {
        authenticationRealm_ = requestAuthentication_->realm().value_or("");
    }
    const WRError needed =
        WRHTTPUtilities::requestError(kWRAuthenticationErrorType, "Authentication needed");
    const WRError notApplied = WRHTTPUtilities::requestError(
        kWRInternalErrorWhileApplyingCredentialsType, "Failed to apply credentials to request");

    if (requestAuthentication_->isValid()) {
        cancelLoad();
        const bool ntlm = authenticationScheme_ == kWRAuthenticationSchemeNTLM;
        if (requestCredentials_) {
            // NTLM gets two attempts. Counting from 0, the first challenge raises the count to 1
            // and the second to 2; a third finds 2 > 1, applies nothing and reports that
            // authentication is needed. Other schemes have no such limit here and report a failure
            // to apply.
            if (!(ntlm && authenticationRetryCount_ > 1) && applyCredentials(requestCredentials_)) {
                startRequest();
                return;
            }
            failWithError(ntlm && authenticationRetryCount_ == 2 ? needed : notApplied);
            return;
        }
        if (!requestAuthentication_->requiresUserNameAndPassword()) {
            // Nothing the request holds can answer this scheme; it must not wait for ever.
            failWithError(needed);
            return;
        }
        std::unique_lock asking(delegateAuthenticationLock());
        // Checked again because time may have passed while another request held the lock.
        if (error_ || cancelled_) {
            return;
        }
        // The session store comes first, since a request that held the lock before may just have
        // put its answer there. Only the record's credentials are used, together with this
        // request's own authentication object. If they cannot be applied, the search goes on
        // below.
        if (useSessionPersistence_) {
            if (const std::optional<WRSessionCredentialRecord> record =
                    findSessionAuthenticationCredentials();
                record && applyCredentials(record->credentials)) {
                asking.unlock();
                startRequest();
                return;
            }
        }
        if (const std::shared_ptr<const WRCredentials> found = findCredentials()) {
            const bool applied = applyCredentials(found);
            // Released before the load starts or the failure is reported, so that waiting requests
            // can go on. Any session record has been stored by then.
            asking.unlock();
            if (applied) {
                startRequest();
            } else {
                failWithError(notApplied);
            }
            return;
        }
        // Returning here releases both locks and leaves the request idle until
        // retryUsingSuppliedCredentials or cancelAuthentication is called.
        if (willAskDelegateForCredentials()) {
            return;
        }
        (void)showAuthenticationDialog();
        asking.unlock();
        failWithError(needed);
        return;
    }

    // Reached when the authentication object is no longer valid. The validity must be read before
    // the reset, and the reset makes the next pass build a new object from the response.
    const WRAuthentication::Validity validity = requestAuthentication_->validity();
    requestAuthentication_.reset();
    if (validity == WRAuthentication::Validity::BadUserName ||
        validity == WRAuthentication::Validity::BadPassword) {
        std::unique_lock asking(delegateAuthenticationLock());
        // The refused credentials leave both the session store and this request. Otherwise the
        // next pass would find requestCredentials_ set and send them again.
        WRSessionCredentials::removeAuthenticationCredentialsFromSessionStore(requestCredentials_);
        requestCredentials_.reset();
        if (error_ || cancelled_) {
            return;
        }
        lastActivityTime_.reset();
        // The delegate is asked before cancelLoad here, unlike in the valid case: the
        // authentication object is gone, and the next pass needs the response header from the
        // stream to build another.
        if (willAskDelegateForCredentials()) {
            return;
        }
    }
    cancelLoad();
    failWithError(needed);
}

// The proxy counterpart of attemptToApplyCredentialsAndResume, with the same order of sources but
// separate state: its own authentication object, credentials, realm and retry count.
void WRHTTPRequest::attemptToApplyProxyCredentialsAndResume() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    if (error_ || cancelled_) {
        return;
    }
    const std::optional<WRHTTPResponseMessage> response =
        readStream_ ? readStream_->responseHeader() : std::nullopt;
    if (!proxyAuthentication_) {
        if (response) {
            // The true flag asks for the proxy's challenge; the server step passes false.
            proxyAuthentication_ = WRAuthentication::createFromResponse(*response, true);
        }
        if (!proxyAuthentication_) {
            cancelLoad();
            failWithError(WRHTTPUtilities::requestError(
                kWRInternalErrorWhileApplyingCredentialsType,
                "Failed to get authentication object from response headers"));
            return;
        }
        proxyAuthenticationScheme_ = proxyAuthentication_->scheme();
    } else if (response) {
        proxyAuthentication_->update(*response);
    }
    proxyAuthenticationRealm_.clear();
    if (!proxyAuthentication_->requiresAccountDomain()) {
        proxyAuthenticationRealm_ = proxyAuthentication_->realm().value_or("");
    }
    const WRError needed =
        WRHTTPUtilities::requestError(kWRAuthenticationErrorType, "Authentication needed");
    const WRError notApplied =
        WRHTTPUtilities::requestError(kWRInternalErrorWhileApplyingCredentialsType,
                                      "Failed to apply proxy credentials to request");

    if (proxyAuthentication_->isValid()) {
        cancelLoad();
        const bool ntlm = proxyAuthenticationScheme_ == kWRAuthenticationSchemeNTLM;
        if (proxyCredentials_) {
            if (!(ntlm && proxyAuthenticationRetryCount_ > 1) &&
                applyProxyCredentials(proxyCredentials_)) {
                startRequest();
                return;
            }
            // The same NTLM count as for the server: two attempts, then the error says that
            // authentication is needed.
            failWithError(ntlm && proxyAuthenticationRetryCount_ == 2 ? needed : notApplied);
            return;
        }
        if (!proxyAuthentication_->requiresUserNameAndPassword()) {
            failWithError(needed);
            return;
        }
        // This is the same mutex the server step uses, so a proxy lookup in one request also holds
        // back a server lookup in another.
        std::unique_lock asking(delegateAuthenticationLock());
        if (error_ || cancelled_) {
            return;
        }
        if (useSessionPersistence_) {
            if (const std::optional<WRSessionCredentialRecord> record =
                    findSessionProxyAuthenticationCredentials();
                record && applyProxyCredentials(record->credentials)) {
                asking.unlock();
                startRequest();
                return;
            }
        }
        if (const std::shared_ptr<const WRCredentials> found = findProxyCredentials()) {
            const bool applied = applyProxyCredentials(found);
            asking.unlock();
            if (applied) {
                startRequest();
            } else {
                failWithError(notApplied);
            }
            return;
        }
        if (willAskDelegateForProxyCredentials()) {
            return;
        }
        (void)showProxyAuthenticationDialog();
        asking.unlock();
        failWithError(needed);
        return;
    }

    // The proxy refused what was sent. Only new input from the delegate starts another
    // round: credentials the proxy has just refused are not sent again on their own.
    const WRAuthentication::Validity validity = proxyAuthentication_->validity();
    // Dropped so that a pass after the delegate's answer creates a new object from the response,
    // which is why cancelLoad waits until the delegate has declined.
    proxyAuthentication_.reset();
    if (validity == WRAuthentication::Validity::BadUserName ||
        validity == WRAuthentication::Validity::BadPassword) {
        std::unique_lock asking(delegateAuthenticationLock());
        WRSessionCredentials::removeProxyAuthenticationCredentialsFromSessionStore(
            proxyCredentials_);
        proxyCredentials_.reset();
        if (error_ || cancelled_) {
            return;
        }
        lastActivityTime_.reset();
        if (willAskDelegateForProxyCredentials()) {
            return;
        }
    }
    cancelLoad();
    failWithError(needed);
}

// Called once the delegate has supplied credentials. The work moves to the request's thread, and
// the captured pointer keeps the request alive until then.
void WRHTTPRequest::retryUsingSuppliedCredentials() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnRequestThread("applying credentials", [me] { me->continueAfterCredentials(); });
}

void WRHTTPRequest::continueAfterCredentials() {
    std::unique_lock lock(cancelledLock_);
    // With request_ in place the credential step is simply resumed. Without it there is nothing to
    // apply credentials to, so the request runs from the start through main.
    if (request_) {
        const int needed = authenticationNeeded_;
        lock.unlock();
        if (needed == 2) {
            attemptToApplyProxyCredentialsAndResume();
        } else {
            attemptToApplyCredentialsAndResume();
        }
        return;
    }
    lock.unlock();
    main();
}

void WRHTTPRequest::cancelAuthentication() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnRequestThread("cancelling authentication", [me] {
        me->failWithError(
            WRHTTPUtilities::requestError(kWRAuthenticationErrorType, "Authentication needed"));
    });
}

// The host, port, scheme and realm must be formed exactly as in findCredentials, or the saved
// entry will not be found again. The account domain is not saved, only the name and password.
void WRHTTPRequest::saveCredentialsToKeychain(const WRCredentials& credentials) {
    saveCredentials(WRStoredCredential{credentials.username, credentials.password},
                    url_.host().toStdString(), portOrZero(url_), url_.scheme().toStdString(),
                    authenticationRealm_);
}

void WRHTTPRequest::saveProxyCredentialsToKeychain(const WRCredentials& credentials) {
    saveCredentialsForProxy(WRStoredCredential{credentials.username, credentials.password},
                            proxyHost_, proxyPort_, proxyAuthenticationRealm_);
}

void WRHTTPRequest::saveCredentials(const WRStoredCredential& credential, const std::string& host,
                                    int port, const std::string& protocol,
                                    const std::string& realm) {
    WRCredentialStore::shared().setDefaultCredential(
        credential, WRProtectionSpace{host, port, protocol, realm, false});
}

void WRHTTPRequest::saveCredentialsForProxy(const WRStoredCredential& credential,
                                            const std::string& host, int port,
                                            const std::string& realm) {
    // Proxy entries use an empty protocol and a true last field, which keeps them apart from
    // server entries. Saving, looking up and removing must all build the same space.
    WRCredentialStore::shared().setDefaultCredential(
        credential, WRProtectionSpace{host, port, "", realm, true});
}

std::optional<WRStoredCredential> WRHTTPRequest::savedCredentials(const std::string& host, int port,
                                                                  const std::string& protocol,
                                                                  const std::string& realm) {
    return WRCredentialStore::shared().defaultCredential(
        WRProtectionSpace{host, port, protocol, realm, false});
}

std::optional<WRStoredCredential>
WRHTTPRequest::savedCredentialsForProxy(const std::string& host, int port,
                                        const std::string& realm) {
    return WRCredentialStore::shared().defaultCredential(
        WRProtectionSpace{host, port, "", realm, true});
}

void WRHTTPRequest::removeCredentials(const std::string& host, int port,
                                      const std::string& protocol, const std::string& realm) {
    // The key must match the one used for saving. For an address without an explicit port, that
    // means passing 0 rather than the scheme's usual port.
    WRCredentialStore::shared().removeDefaultCredential(
        WRProtectionSpace{host, port, protocol, realm, false});
}

void WRHTTPRequest::removeCredentialsForProxy(const std::string& host, int port,
                                              const std::string& realm) {
    WRCredentialStore::shared().removeDefaultCredential(
        WRProtectionSpace{host, port, "", realm, true});
}

// Ends the session for the whole process by clearing session credentials, cookies and responses
// cached for the session's duration. No call is made on WRCredentialStore here; its entries are
// removed through removeCredentials and removeCredentialsForProxy.
void WRHTTPRequest::clearSession() {
    WRSessionCredentials::clearServerStore();
    WRSessionCookies::setSessionCookies({});
    // A default cache is optional. Responses stored under other policies are not covered by this
    // call.
    if (WRCacheDelegate* cache = defaultCache()) {
        cache->clearCachedResponsesForStoragePolicy(kWRCacheForSessionDurationCacheStoragePolicy);
    }
}

} // namespace webrequests
