/*
 * Reads and writes a request's settings, counters and results, mostly one field per call under
 * cancelledLock_. Getters return by value, so changing a returned string, list or header set does
 * not change the request; for pointers only the pointer is copied. Most setters just store what
 * they get, without checking it or updating related fields. The exceptions are setURL, which drops
 * state tied to the old URL, setRequestMethod, which may turn off connection reuse, and the
 * setters for progress indicators and blocks, which also involve the main thread. The lock covers
 * a single call, so several related settings do not change in one step.
 */
#include "support/webrequests/WRHTTPRequest.h"

#include "platform/dispatch/MainQueue.h"

#include <utility>

// Plain accessors: each reads or writes under the request's lock.

namespace webrequests {

// Not touched by setURL, so it can differ from url().
QUrl WRHTTPRequest::originalURL() const {
    return locked(originalURL_);
}

// Empty again after setURL has stored a different URL.
QUrl WRHTTPRequest::redirectURL() const {
    return locked(redirectURL_);
}

std::string WRHTTPRequest::requestMethod() const {
    return locked(requestMethod_);
}

WRHeaders WRHTTPRequest::requestHeaders() const {
    return locked(requestHeaders_);
}

// Replaces the whole set. To add one header, read the set, change the copy and store it; the lock
// is free between the two calls, so a change made by another thread in that gap would be
// overwritten.
void WRHTTPRequest::setRequestHeaders(WRHeaders value) {
    const std::lock_guard lock(cancelledLock_);
    requestHeaders_ = std::move(value);
}

std::vector<WRCookie> WRHTTPRequest::requestCookies() const {
    return locked(requestCookies_);
}

// Replaces the whole list; cookies already set are not merged in.
void WRHTTPRequest::setRequestCookies(std::vector<WRCookie> value) {
    const std::lock_guard lock(cancelledLock_);
    requestCookies_ = std::move(value);
}

// Copies the whole body on each call, so keep the result instead of calling this in a loop over a
// large body.
std::optional<Bytes> WRHTTPRequest::postBody() const {
    return locked(postBody_);
}

// Only stores the body: the post length, the compressed body and the haveBuiltPostBody_ flag stay
// as they were. A missing body and an empty one are stored differently, though setRequestMethod
// treats both as no body.
void WRHTTPRequest::setPostBody(std::optional<Bytes> value) {
    const std::lock_guard lock(cancelledLock_);
    postBody_ = std::move(value);
}

std::optional<Bytes> WRHTTPRequest::compressedPostBody() const {
    return locked(compressedPostBody_);
}

std::string WRHTTPRequest::postBodyFilePath() const {
    return locked(postBodyFilePath_);
}

// The file is neither opened nor checked here. A path that is not empty counts as a body in
// setRequestMethod.
void WRHTTPRequest::setPostBodyFilePath(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    postBodyFilePath_ = value;
}

std::string WRHTTPRequest::compressedPostBodyFilePath() const {
    return locked(compressedPostBodyFilePath_);
}

bool WRHTTPRequest::shouldStreamPostDataFromDisk() const {
    return locked(shouldStreamPostDataFromDisk_);
}

void WRHTTPRequest::setShouldStreamPostDataFromDisk(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldStreamPostDataFromDisk_ = value;
}

bool WRHTTPRequest::didCreateTemporaryPostDataFile() const {
    return locked(didCreateTemporaryPostDataFile_);
}

// The total for upload progress: updateUploadProgress compares the sent bytes with it to tell a
// partial count from a complete one.
unsigned long long WRHTTPRequest::postLength() const {
    return locked(postLength_);
}

bool WRHTTPRequest::haveBuiltPostBody() const {
    return locked(haveBuiltPostBody_);
}

bool WRHTTPRequest::haveBuiltRequestHeaders() const {
    return locked(haveBuiltRequestHeaders_);
}

bool WRHTTPRequest::shouldCompressRequestBody() const {
    return locked(shouldCompressRequestBody_);
}

// Stores the choice only; a body that is already set is not compressed by this call.
void WRHTTPRequest::setShouldCompressRequestBody(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldCompressRequestBody_ = value;
}

std::optional<std::string> WRHTTPRequest::userAgentString() const {
    return locked(userAgentString_);
}

// No value and an empty string stay distinct, so a caller can tell an agent that was never given
// from one set to nothing.
void WRHTTPRequest::setUserAgentString(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    userAgentString_ = std::move(value);
}

bool WRHTTPRequest::useHTTPVersionOne() const {
    return locked(useHTTPVersionOne_);
}

void WRHTTPRequest::setUseHTTPVersionOne(bool value) {
    const std::lock_guard lock(cancelledLock_);
    useHTTPVersionOne_ = value;
}

bool WRHTTPRequest::allowCompressedResponse() const {
    return locked(allowCompressedResponse_);
}

void WRHTTPRequest::setAllowCompressedResponse(bool value) {
    const std::lock_guard lock(cancelledLock_);
    allowCompressedResponse_ = value;
}

bool WRHTTPRequest::shouldWaitToInflateCompressedResponses() const {
    return locked(shouldWaitToInflateCompressedResponses_);
}

void WRHTTPRequest::setShouldWaitToInflateCompressedResponses(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldWaitToInflateCompressedResponses_ = value;
}

bool WRHTTPRequest::useCookiePersistence() const {
    return locked(useCookiePersistence_);
}

void WRHTTPRequest::setUseCookiePersistence(bool value) {
    const std::lock_guard lock(cancelledLock_);
    useCookiePersistence_ = value;
}

bool WRHTTPRequest::useSessionPersistence() const {
    return locked(useSessionPersistence_);
}

void WRHTTPRequest::setUseSessionPersistence(bool value) {
    const std::lock_guard lock(cancelledLock_);
    useSessionPersistence_ = value;
}

bool WRHTTPRequest::useKeychainPersistence() const {
    return locked(useKeychainPersistence_);
}

void WRHTTPRequest::setUseKeychainPersistence(bool value) {
    const std::lock_guard lock(cancelledLock_);
    useKeychainPersistence_ = value;
}

std::optional<std::string> WRHTTPRequest::username() const {
    return locked(username_);
}

// Stores the name only. The credentials returned by requestCredentials() are a separate field and
// do not change with it, and the same goes for the password and domain setters.
void WRHTTPRequest::setUsername(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    username_ = std::move(value);
}

std::optional<std::string> WRHTTPRequest::password() const {
    return locked(password_);
}

void WRHTTPRequest::setPassword(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    password_ = std::move(value);
}

std::optional<std::string> WRHTTPRequest::domain() const {
    return locked(domain_);
}

void WRHTTPRequest::setDomain(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    domain_ = std::move(value);
}

std::optional<std::string> WRHTTPRequest::proxyUsername() const {
    return locked(proxyUsername_);
}

// The proxy's name, password and domain are kept apart from the server's, so setting one group
// never fills in the other.
void WRHTTPRequest::setProxyUsername(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    proxyUsername_ = std::move(value);
}

std::optional<std::string> WRHTTPRequest::proxyPassword() const {
    return locked(proxyPassword_);
}

void WRHTTPRequest::setProxyPassword(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    proxyPassword_ = std::move(value);
}

std::optional<std::string> WRHTTPRequest::proxyDomain() const {
    return locked(proxyDomain_);
}

void WRHTTPRequest::setProxyDomain(std::optional<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    proxyDomain_ = std::move(value);
}

bool WRHTTPRequest::shouldPresentCredentialsBeforeChallenge() const {
    return locked(shouldPresentCredentialsBeforeChallenge_);
}

void WRHTTPRequest::setShouldPresentCredentialsBeforeChallenge(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldPresentCredentialsBeforeChallenge_ = value;
}

bool WRHTTPRequest::shouldPresentAuthenticationDialog() const {
    return locked(shouldPresentAuthenticationDialog_);
}

void WRHTTPRequest::setShouldPresentAuthenticationDialog(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldPresentAuthenticationDialog_ = value;
}

bool WRHTTPRequest::shouldPresentProxyAuthenticationDialog() const {
    return locked(shouldPresentProxyAuthenticationDialog_);
}

void WRHTTPRequest::setShouldPresentProxyAuthenticationDialog(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldPresentProxyAuthenticationDialog_ = value;
}

std::string WRHTTPRequest::proxyHost() const {
    return locked(proxyHost_);
}

// Host, port and type are three separate writes. A thread that reads between them can see the new
// host with the old port, so finish all three before other threads use the request.
void WRHTTPRequest::setProxyHost(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    proxyHost_ = value;
}

int WRHTTPRequest::proxyPort() const {
    return locked(proxyPort_);
}

// The number is stored without a range check.
void WRHTTPRequest::setProxyPort(int value) {
    const std::lock_guard lock(cancelledLock_);
    proxyPort_ = value;
}

std::string WRHTTPRequest::proxyType() const {
    return locked(proxyType_);
}

void WRHTTPRequest::setProxyType(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    proxyType_ = value;
}

QUrl WRHTTPRequest::PACurl() const {
    return locked(PACurl_);
}

void WRHTTPRequest::setPACurl(const QUrl& value) {
    const std::lock_guard lock(cancelledLock_);
    PACurl_ = value;
}

bool WRHTTPRequest::validatesSecureCertificate() const {
    return locked(validatesSecureCertificate_);
}

// Stores the flag and does not affect a connection by itself.
void WRHTTPRequest::setValidatesSecureCertificate(bool value) {
    const std::lock_guard lock(cancelledLock_);
    validatesSecureCertificate_ = value;
}

std::optional<WRClientIdentity> WRHTTPRequest::clientCertificateIdentity() const {
    return locked(clientCertificateIdentity_);
}

// The identity and the list of clientCertificates_ are independent; setting one leaves the other
// in place.
void WRHTTPRequest::setClientCertificateIdentity(std::optional<WRClientIdentity> value) {
    const std::lock_guard lock(cancelledLock_);
    clientCertificateIdentity_ = std::move(value);
}

std::vector<std::string> WRHTTPRequest::clientCertificates() const {
    return locked(clientCertificates_);
}

void WRHTTPRequest::setClientCertificates(std::vector<std::string> value) {
    const std::lock_guard lock(cancelledLock_);
    clientCertificates_ = std::move(value);
}

bool WRHTTPRequest::shouldRedirect() const {
    return locked(shouldRedirect_);
}

void WRHTTPRequest::setShouldRedirect(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldRedirect_ = value;
}

bool WRHTTPRequest::shouldUseRFC2616RedirectBehaviour() const {
    return locked(shouldUseRFC2616RedirectBehaviour_);
}

void WRHTTPRequest::setShouldUseRFC2616RedirectBehaviour(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldUseRFC2616RedirectBehaviour_ = value;
}

double WRHTTPRequest::timeOutSeconds() const {
    return locked(timeOutSeconds_);
}

// The value is in seconds, fractions allowed. Zero and negative numbers are stored as given.
void WRHTTPRequest::setTimeOutSeconds(double value) {
    const std::lock_guard lock(cancelledLock_);
    timeOutSeconds_ = value;
}

int WRHTTPRequest::numberOfTimesToRetryOnTimeout() const {
    return locked(numberOfTimesToRetryOnTimeout_);
}

// Sets the limit only; the count returned by retryCount() is not reset.
void WRHTTPRequest::setNumberOfTimesToRetryOnTimeout(int value) {
    const std::lock_guard lock(cancelledLock_);
    numberOfTimesToRetryOnTimeout_ = value;
}

bool WRHTTPRequest::shouldAttemptPersistentConnection() const {
    return locked(shouldAttemptPersistentConnection_);
}

// The order of calls matters: a later setRequestMethod may set this back to false, for example
// when it changes the method to POST. To keep true for such a request, call this after setting the
// method.
void WRHTTPRequest::setShouldAttemptPersistentConnection(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldAttemptPersistentConnection_ = value;
}

double WRHTTPRequest::persistentConnectionTimeoutSeconds() const {
    return locked(persistentConnectionTimeoutSeconds_);
}

void WRHTTPRequest::setPersistentConnectionTimeoutSeconds(double value) {
    const std::lock_guard lock(cancelledLock_);
    persistentConnectionTimeoutSeconds_ = value;
}

std::string WRHTTPRequest::downloadDestinationPath() const {
    return locked(downloadDestinationPath_);
}

// Only records the path; no file or directory is made here.
void WRHTTPRequest::setDownloadDestinationPath(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    downloadDestinationPath_ = value;
}

std::string WRHTTPRequest::temporaryFileDownloadPath() const {
    return locked(temporaryFileDownloadPath_);
}

void WRHTTPRequest::setTemporaryFileDownloadPath(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    temporaryFileDownloadPath_ = value;
}

std::string WRHTTPRequest::temporaryUncompressedDataDownloadPath() const {
    return locked(temporaryUncompressedDataDownloadPath_);
}

void WRHTTPRequest::setTemporaryUncompressedDataDownloadPath(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    temporaryUncompressedDataDownloadPath_ = value;
}

bool WRHTTPRequest::allowResumeForFileDownloads() const {
    return locked(allowResumeForFileDownloads_);
}

void WRHTTPRequest::setAllowResumeForFileDownloads(bool value) {
    const std::lock_guard lock(cancelledLock_);
    allowResumeForFileDownloads_ = value;
}

WRStringEncoding WRHTTPRequest::defaultResponseEncoding() const {
    return locked(defaultResponseEncoding_);
}

// Changes the default only. The encoding returned by responseEncoding() is a field of its own and
// is not recomputed.
void WRHTTPRequest::setDefaultResponseEncoding(const WRStringEncoding& value) {
    const std::lock_guard lock(cancelledLock_);
    defaultResponseEncoding_ = value;
}

WRCacheDelegate* WRHTTPRequest::downloadCache() const {
    return locked(downloadCache_);
}

// The cache is held by plain pointer and not owned, so it has to outlive its use by the request,
// or be replaced here first.
void WRHTTPRequest::setDownloadCache(WRCacheDelegate* value) {
    const std::lock_guard lock(cancelledLock_);
    downloadCache_ = value;
}

int WRHTTPRequest::cachePolicy() const {
    return locked(cachePolicy_);
}

// Any integer is accepted and stored as it is.
void WRHTTPRequest::setCachePolicy(int value) {
    const std::lock_guard lock(cancelledLock_);
    cachePolicy_ = value;
}

int WRHTTPRequest::cacheStoragePolicy() const {
    return locked(cacheStoragePolicy_);
}

void WRHTTPRequest::setCacheStoragePolicy(int value) {
    const std::lock_guard lock(cancelledLock_);
    cacheStoragePolicy_ = value;
}

WRResponseLimits WRHTTPRequest::responseLimits() const {
    return locked(responseLimits_);
}

// The limits are replaced as one structure under one lock, so a reader gets either the old set or
// the new one and not a mixture.
void WRHTTPRequest::setResponseLimits(const WRResponseLimits& limits) {
    const std::lock_guard lock(cancelledLock_);
    responseLimits_ = limits;
}

double WRHTTPRequest::secondsToCache() const {
    return locked(secondsToCache_);
}

void WRHTTPRequest::setSecondsToCache(double value) {
    const std::lock_guard lock(cancelledLock_);
    secondsToCache_ = value;
}

bool WRHTTPRequest::showAccurateProgress() const {
    return locked(showAccurateProgress_);
}

// With true, updateProgressIndicators reports byte amounts as they come in. With false it waits
// until the request is complete and reports one unit for each direction that has something to
// report.
void WRHTTPRequest::setShowAccurateProgress(bool value) {
    const std::lock_guard lock(cancelledLock_);
    showAccurateProgress_ = value;
}

bool WRHTTPRequest::shouldResetDownloadProgress() const {
    return locked(shouldResetDownloadProgress_);
}

void WRHTTPRequest::setShouldResetDownloadProgress(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldResetDownloadProgress_ = value;
}

bool WRHTTPRequest::shouldResetUploadProgress() const {
    return locked(shouldResetUploadProgress_);
}

void WRHTTPRequest::setShouldResetUploadProgress(bool value) {
    const std::lock_guard lock(cancelledLock_);
    shouldResetUploadProgress_ = value;
}

// Stays 0 until updateUploadProgress sees a first count that is not the whole body. That count is
// then kept here and left out of the fraction shown.
unsigned long long WRHTTPRequest::uploadBufferSize() const {
    return locked(uploadBufferSize_);
}

// Copies the stored value, so with a large object it is cheaper to store a shared pointer to it.
// The reader must name the exact stored type in std::any_cast.
std::any WRHTTPRequest::userInfo() const {
    return locked(userInfo_);
}

void WRHTTPRequest::setUserInfo(std::any value) {
    const std::lock_guard lock(cancelledLock_);
    userInfo_ = std::move(value);
}

long long WRHTTPRequest::tag() const {
    return locked(tag_);
}

void WRHTTPRequest::setTag(long long value) {
    const std::lock_guard lock(cancelledLock_);
    tag_ = value;
}

WRObject* WRHTTPRequest::delegate() const {
    return locked(delegate_);
}

// The delegate is not owned, so its owner has to set null here before destroying it. Contrast
// setQueue, which takes a shared pointer.
void WRHTTPRequest::setDelegate(WRObject* value) {
    const std::lock_guard lock(cancelledLock_);
    delegate_ = value;
}

// The returned shared pointer keeps the queue alive for as long as the caller holds it.
std::shared_ptr<WRObject> WRHTTPRequest::queue() const {
    return locked(queue_);
}

// Having a queue makes progressIsHeard true for uploads and downloads alike, even with no
// indicator or block set.
void WRHTTPRequest::setQueue(std::shared_ptr<WRObject> value) {
    const std::lock_guard lock(cancelledLock_);
    queue_ = std::move(value);
}

// Also called by the getter that progress updates carry to the main thread, so a delegate cleared
// in the meantime gets no more of them. The lock protects reading the pointer, not the object
// behind it.
WRObject* WRHTTPRequest::uploadProgressDelegate() const {
    return locked(uploadProgressDelegate_);
}

WRObject* WRHTTPRequest::downloadProgressDelegate() const {
    return locked(downloadProgressDelegate_);
}

int WRHTTPRequest::responseStatusCode() const {
    return locked(responseStatusCode_);
}

std::string WRHTTPRequest::responseStatusMessage() const {
    return locked(responseStatusMessage_);
}

// Has no value while there are no headers, which differs from an empty set; updateDownloadProgress
// reports nothing until there is a value.
std::optional<WRHeaders> WRHTTPRequest::responseHeaders() const {
    return locked(responseHeaders_);
}

std::vector<WRCookie> WRHTTPRequest::responseCookies() const {
    return locked(responseCookies_);
}

// Copies all the bytes held, or gives no value if there are none to return. Keep the result if it
// is needed more than once.
std::optional<Bytes> WRHTTPRequest::rawResponseData() const {
    return locked(rawResponseData_);
}

WRStringEncoding WRHTTPRequest::responseEncoding() const {
    return locked(responseEncoding_);
}

// Progress code takes 0 as an unknown length and then reports one unit at completion. The bytes in
// partialDownloadSize() are not part of this number as that code uses it, since it adds them to
// get the total.
unsigned long long WRHTTPRequest::contentLength() const {
    return locked(contentLength_);
}

unsigned long long WRHTTPRequest::partialDownloadSize() const {
    return locked(partialDownloadSize_);
}

// Does not include partialDownloadSize(); download progress adds the two to find how much of the
// file is there.
unsigned long long WRHTTPRequest::totalBytesRead() const {
    return locked(totalBytesRead_);
}

// Includes the first buffered bytes, which the upload indicator leaves out.
unsigned long long WRHTTPRequest::totalBytesSent() const {
    return locked(totalBytesSent_);
}

std::optional<WRError> WRHTTPRequest::error() const {
    return locked(error_);
}

// Without accurate progress, this has to be true before updateProgressIndicators reports anything.
bool WRHTTPRequest::complete() const {
    return locked(complete_);
}

bool WRHTTPRequest::downloadComplete() const {
    return locked(downloadComplete_);
}

bool WRHTTPRequest::inProgress() const {
    return locked(inProgress_);
}

bool WRHTTPRequest::isSynchronous() const {
    return locked(isSynchronous_);
}

// While this is true, updateDownloadProgress reports nothing.
bool WRHTTPRequest::needsRedirect() const {
    return locked(needsRedirect_);
}

int WRHTTPRequest::redirectCount() const {
    return locked(redirectCount_);
}

int WRHTTPRequest::authenticationNeeded() const {
    return locked(authenticationNeeded_);
}

int WRHTTPRequest::authenticationRetryCount() const {
    return locked(authenticationRetryCount_);
}

int WRHTTPRequest::proxyAuthenticationRetryCount() const {
    return locked(proxyAuthenticationRetryCount_);
}

std::string WRHTTPRequest::authenticationScheme() const {
    return locked(authenticationScheme_);
}

// Overwrites the scheme alone; the realm and the credentials keep their values.
void WRHTTPRequest::setAuthenticationScheme(const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    authenticationScheme_ = value;
}

std::string WRHTTPRequest::authenticationRealm() const {
    return locked(authenticationRealm_);
}

std::string WRHTTPRequest::proxyAuthenticationScheme() const {
    return locked(proxyAuthenticationScheme_);
}

std::string WRHTTPRequest::proxyAuthenticationRealm() const {
    return locked(proxyAuthenticationRealm_);
}

// The caller shares the credentials and cannot change them through this pointer. If the request
// later takes others, the object already returned stays valid for its holder.
std::shared_ptr<const WRCredentials> WRHTTPRequest::requestCredentials() const {
    return locked(requestCredentials_);
}

std::shared_ptr<const WRCredentials> WRHTTPRequest::proxyCredentials() const {
    return locked(proxyCredentials_);
}

int WRHTTPRequest::retryCount() const {
    return locked(retryCount_);
}

bool WRHTTPRequest::didUseCachedResponse() const {
    return locked(didUseCachedResponse_);
}

bool WRHTTPRequest::connectionCanBeReused() const {
    return locked(connectionCanBeReused_);
}

bool WRHTTPRequest::isPACFileRequest() const {
    return locked(isPACFileRequest_);
}

QUrl WRHTTPRequest::url() const {
    return locked(url_);
}

void WRHTTPRequest::setURL(const QUrl& url) {
    const std::lock_guard lock(cancelledLock_);
    // Storing the same URL again does nothing, so the message and the authentications are kept.
    if (url == url_) {
        return;
    }
    url_ = url;
    // The message and authentications were made for the old URL.
    request_.reset();
    requestAuthentication_.reset();
    proxyAuthentication_.reset();
    // The redirect target came from the old URL too. originalURL_ is left alone.
    redirectURL_ = QUrl();
}

// Stores the method and turns off persistent connections for a request that carries a body. The
// body fields are looked at only now, so one set after this call does not count. The flag is never
// turned back on here: going from POST to GET leaves it false.
void WRHTTPRequest::setRequestMethod(const std::string& method) {
    const std::lock_guard lock(cancelledLock_);
    // An unchanged method returns before the test below, so repeating the call leaves the
    // connection flag alone.
    if (method == requestMethod_) {
        return;
    }
    requestMethod_ = method;
    // The comparison is exact, so "post" does not match by name. "DELETE" with a 5-byte body does
    // turn the flag off, while "GET" with an empty body and no file path leaves it as it was.
    if (method == "POST" || method == "PUT" || (postBody_ && !postBody_->empty()) ||
        !postBodyFilePath_.empty()) {
        shouldAttemptPersistentConnection_ = false;
    }
}

// Accepts any WRObject. One that takes only amounts, through WRSentBytesDelegate for example, is
// stored but fails the cast and gets no maximum. Null clears the delegate.
void WRHTTPRequest::setUploadProgressDelegate(WRObject* indicator) {
    {
        const std::lock_guard lock(cancelledLock_);
        // The inner scope ends the lock here, before the indicator is touched.
        uploadProgressDelegate_ = indicator;
    }
    if (auto* progress = dynamic_cast<WRProgressIndicator*>(indicator)) {
        // The maximum is 1 because updateProgressIndicator sends fractions. The call carries the
        // plain pointer and does not look the delegate up again, so the indicator has to exist
        // until it has run.
        performOnMainThread([progress] { progress->setMaxValue(1.0); });
    }
}

// Works as setUploadProgressDelegate does, for the download direction. One object may serve as
// both delegates, since the two fields are separate.
void WRHTTPRequest::setDownloadProgressDelegate(WRObject* indicator) {
    {
        const std::lock_guard lock(cancelledLock_);
        downloadProgressDelegate_ = indicator;
    }
    if (auto* progress = dynamic_cast<WRProgressIndicator*>(indicator)) {
        // As for uploads, the indicator has to live until this call has run.
        performOnMainThread([progress] { progress->setMaxValue(1.0); });
    }
}

std::shared_ptr<WRHTTPRequest> WRHTTPRequest::mainRequest() const {
    // This lock() belongs to the weak pointer and is not the request's mutex. It gives shared
    // ownership of the main request, or null if there is none or it has been destroyed.
    return mainRequest_.lock();
}

// Replaces the selector for the start callback. Here and in the setters below the selector arrives
// by value, so any copy is made before the lock is taken and only a move happens under it.
void WRHTTPRequest::setDidStartSelector(WRRequestSelector selector) {
    const std::lock_guard lock(cancelledLock_);
    didStartSelector_ = std::move(selector);
}

// The selector type carries the headers as a second argument, so a plain request selector does not
// fit here.
void WRHTTPRequest::setDidReceiveResponseHeadersSelector(WRHeadersSelector selector) {
    const std::lock_guard lock(cancelledLock_);
    didReceiveResponseHeadersSelector_ = std::move(selector);
}

void WRHTTPRequest::setWillRedirectSelector(WRRedirectSelector selector) {
    const std::lock_guard lock(cancelledLock_);
    willRedirectSelector_ = std::move(selector);
}

void WRHTTPRequest::setDidFinishSelector(WRRequestSelector selector) {
    const std::lock_guard lock(cancelledLock_);
    didFinishSelector_ = std::move(selector);
}

void WRHTTPRequest::setDidFailSelector(WRRequestSelector selector) {
    const std::lock_guard lock(cancelledLock_);
    didFailSelector_ = std::move(selector);
}

void WRHTTPRequest::setDidReceiveDataSelector(WRDataSelector selector) {
    const std::lock_guard lock(cancelledLock_);
    didReceiveDataSelector_ = std::move(selector);
}

// Swaps the block under the lock but lets the old one go outside it. Destroying a block destroys
// what it captured, and those destructors may run code that uses this request or other locks. An
// empty block removes the current one.
void WRHTTPRequest::setStartedBlock(Block block) {
    // The old block dies on the main thread, as every block does.
    Block old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(startedBlock_, std::move(block));
    }
    // On the main thread the old block simply dies when this function returns. An empty one has
    // nothing to release, so no call is posted for it.
    if (old && !platform::mainQueue().isMainThread()) {
        // The lambda takes over the block and clears it when it runs, so the captures are
        // destroyed there on the main thread. It is mutable because a captured value could not be
        // assigned otherwise.
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

void WRHTTPRequest::setHeadersReceivedBlock(HeadersBlock block) {
    // The old block dies on the main thread, as every block does.
    HeadersBlock old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(headersReceivedBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

// Replaces the block with the same exchange and release as setStartedBlock.
void WRHTTPRequest::setCompletionBlock(Block block) {
    // The old block dies on the main thread, as every block does.
    Block old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(completionBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

void WRHTTPRequest::setFailedBlock(Block block) {
    // The old block dies on the main thread, as every block does.
    Block old;
    {
        const std::lock_guard lock(cancelledLock_);
        // The field is named failureBlock_, unlike the setter.
        old = std::exchange(failureBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

// The block gets the amount and the total from updateDownloadProgress. Having one set is enough
// for progressIsHeard to report download listeners, even with no queue or delegate.
void WRHTTPRequest::setBytesReceivedBlock(SizeBlock block) {
    // The old block dies on the main thread, as every block does.
    SizeBlock old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(bytesReceivedBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

// The amount passed to this block turns negative when removeUploadProgressSoFar withdraws sent
// bytes, so a block that keeps a sum must use a signed type.
void WRHTTPRequest::setBytesSentBlock(SizeBlock block) {
    // The old block dies on the main thread, as every block does.
    SizeBlock old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(bytesSentBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

// Receives the amounts given to incrementDownloadSizeBy and counts as a download listener in
// progressIsHeard.
void WRHTTPRequest::setDownloadSizeIncrementedBlock(AmountBlock block) {
    // The old block dies on the main thread, as every block does.
    AmountBlock old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(downloadSizeIncrementedBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

// Can receive a negative amount: with 200 bytes buffered at the first count it is called with
// -200.
void WRHTTPRequest::setUploadSizeIncrementedBlock(AmountBlock block) {
    // The old block dies on the main thread, as every block does.
    AmountBlock old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(uploadSizeIncrementedBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

void WRHTTPRequest::setDataReceivedBlock(DataBlock block) {
    // The old block dies on the main thread, as every block does.
    DataBlock old;
    {
        const std::lock_guard lock(cancelledLock_);
        // The exchange leaves no moment at which another thread holding the lock could see the
        // field half replaced.
        old = std::exchange(dataReceivedBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

void WRHTTPRequest::setAuthenticationNeededBlock(Block block) {
    // The old block dies on the main thread, as every block does.
    Block old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(authenticationNeededBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

// Independent of authenticationNeededBlock_: setting a block for the server does not provide one
// for the proxy.
void WRHTTPRequest::setProxyAuthenticationNeededBlock(Block block) {
    // The old block dies on the main thread, as every block does.
    Block old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(proxyAuthenticationNeededBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

void WRHTTPRequest::setRequestRedirectedBlock(Block block) {
    // The old block dies on the main thread, as every block does.
    Block old;
    {
        const std::lock_guard lock(cancelledLock_);
        old = std::exchange(requestRedirectedBlock_, std::move(block));
    }
    if (old && !platform::mainQueue().isMainThread()) {
        // As in the other block setters, the captures must not be destroyed on the calling thread,
        // so the block is moved into the posted call and not copied; a copy left in old would die
        // here.
        WRRunLoop::postToMain([held = std::move(old)]() mutable { held = nullptr; });
    }
}

} // namespace webrequests
