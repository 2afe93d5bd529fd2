/*
 * Runs one HTTP exchange from settings to reported result. start() posts main() to a request loop,
 * while startSynchronous() runs it on a loop of its own; main() builds the message, tries the
 * cache and hands over to startRequest(), which opens the stream. From then on stream events enter
 * through handleNetworkEvent() and timer ticks through checkRequestStatus(), and failures meet in
 * failWithError(). The state is guarded by cancelledLock_, which nested calls take again, so it
 * has to be recursive; the connection pool's lock is taken inside it. Callbacks are passed to the
 * main thread.
 */
#include "support/webrequests/WRHTTPRequest.h"

#include "support/webrequests/WRBandwidthThrottle.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/TaskGuard.h"

#include <atomic>
#include <utility>

namespace webrequests {
namespace {

// Read once in the constructor, so a new default reaches requests made later and leaves existing
// ones alone.
std::atomic<double> defaultTimeOut{10.0};
std::mutex defaultLimitsMutex;
// Guarded by defaultLimitsMutex and copied into a request when it is constructed.
WRResponseLimits defaultLimits;
std::mutex defaultCacheMutex;
// A plain pointer that this code does not delete. The mutex guards the pointer, not the cache
// behind it, so whoever sets it has to keep the cache alive while requests use it.
WRCacheDelegate* defaultCacheDelegate = nullptr;

// How often a running request checks for time-outs and progress.
constexpr double kStatusCheckInterval = 0.25;

// The blocks of a request, moved out together so that they die on the main thread.
struct ReleasedBlocks {
    WRHTTPRequest::Block started;
    WRHTTPRequest::HeadersBlock headers;
    WRHTTPRequest::Block completion;
    WRHTTPRequest::Block failure;
    WRHTTPRequest::SizeBlock bytesReceived;
    WRHTTPRequest::SizeBlock bytesSent;
    WRHTTPRequest::AmountBlock downloadSize;
    WRHTTPRequest::AmountBlock uploadSize;
    WRHTTPRequest::DataBlock data;
    WRHTTPRequest::Block authentication;
    WRHTTPRequest::Block proxyAuthentication;
    WRHTTPRequest::Block redirected;
};

} // namespace

// ---- creation -----------------------------------------------------------------------------

WRHTTPRequest::WRHTTPRequest(const QUrl& url)
    : url_(url), timeOutSeconds_(defaultTimeOutSeconds()), downloadCache_(defaultCache()),
      responseLimits_(defaultResponseLimits()), didStartSelector_(WRSelectors::requestStarted()),
      didReceiveResponseHeadersSelector_(WRSelectors::requestDidReceiveResponseHeaders()),
      willRedirectSelector_(WRSelectors::requestWillRedirectToURL()),
      didFinishSelector_(WRSelectors::requestFinished()),
      didFailSelector_(WRSelectors::requestFailed()),
      didReceiveDataSelector_(WRSelectors::requestDidReceiveData()) {}

// A request has to be owned by a shared_ptr from the beginning, because self() is built on
// shared_from_this().
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::requestWithURL(const QUrl& url) {
    return std::shared_ptr<WRHTTPRequest>(new WRHTTPRequest(url));
}

std::shared_ptr<WRHTTPRequest>
WRHTTPRequest::requestWithURL(const QUrl& url, WRCacheDelegate* cache, int cachePolicy) {
    std::shared_ptr<WRHTTPRequest> request = requestWithURL(url);
    request->setDownloadCache(cache);
    request->setCachePolicy(cachePolicy);
    return request;
}

// No owner is left at this point, so self() and whatever calls it cannot be used in here. Work for
// another thread is posted with copies of what it needs, and output files are closed before their
// paths are removed.
WRHTTPRequest::~WRHTTPRequest() {
    request_.reset();
    requestAuthentication_.reset();
    proxyAuthentication_.reset();
    clientCertificateIdentity_.reset();
    // The stream and the timer belong to the loop's thread; a request dropped elsewhere
    // hands them back there.
    std::shared_ptr<WRReadStream> stream = std::move(readStream_);
    // After startSynchronous() runLoop_ is null again and the stream has already been closed
    // there.
    if (stream && runLoop_ != nullptr) {
        if (runLoop_->isCurrent()) {
            stream->close();
        } else if (!stream->isTransferDone()) {
            // The captured pointer keeps the stream alive until the loop's thread has closed it.
            runLoop_->post([stream] { stream->close(); });
        }
    }
    if (statusTimer_ && runLoop_ != nullptr) {
        if (runLoop_->isCurrent()) {
            runLoop_->cancelTimer(*statusTimer_);
        } else {
            // Copied into locals because this object is gone by the time the posted task runs.
            const WRRunLoop::TimerId timer = *statusTimer_;
            WRRunLoop* loop = runLoop_;
            loop->post([loop, timer] { loop->cancelTimer(timer); });
        }
    }
    closePostBodyWriteStream();
    if (fileDownloadOutputStream_ != nullptr) {
        std::fclose(fileDownloadOutputStream_);
    }
    if (inflatedFileDownloadOutputStream_ != nullptr) {
        std::fclose(inflatedFileDownloadOutputStream_);
    }
    // A download that ended without reaching its destination leaves nothing behind (but a
    // partial file kept for resuming); staged files go even when the request failed at its end.
    if ((!complete_ || ownsStagedFile(temporaryFileDownloadPath_)) &&
        !allowResumeForFileDownloads_ && !temporaryFileDownloadPath_.empty()) {
        (void)WRHTTPUtilities::removeFileAtPath(temporaryFileDownloadPath_, nullptr);
    }
    if ((!complete_ || ownsStagedFile(temporaryUncompressedDataDownloadPath_)) &&
        !temporaryUncompressedDataDownloadPath_.empty()) {
        (void)WRHTTPUtilities::removeFileAtPath(temporaryUncompressedDataDownloadPath_, nullptr);
    }
    if (didCreateTemporaryPostDataFile_) {
        (void)WRHTTPUtilities::removeFileAtPath(postBodyFilePath_, nullptr);
        (void)WRHTTPUtilities::removeFileAtPath(compressedPostBodyFilePath_, nullptr);
    }
    releaseBlocksOnMainThread();
}

// Throws std::bad_weak_ptr when no shared_ptr owns the request. The cast is needed since the base
// class WROperation supplies shared_from_this().
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::self() {
    return std::static_pointer_cast<WRHTTPRequest>(shared_from_this());
}

// Null for an ordinary request, and also for a HEAD request whose owner has been destroyed, so
// callers check the result.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::lockedMainRequest() const {
    return mainRequest_.lock();
}

// Subclasses override this so that copy() and HEADRequest() produce an object of their own class;
// a form request does so.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::makeEmptyCopy() const {
    return requestWithURL(url());
}

// Two virtual steps: makeEmptyCopy() chooses the class and copySettingsInto() fills it, so a
// subclass with settings of its own has to extend both.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::copy() const {
    std::shared_ptr<WRHTTPRequest> made = makeEmptyCopy();
    copySettingsInto(*made);
    return made;
}

// Copies configuration and leaves behind the blocks, the error, the response and the running
// state, so the copy can be started afresh. A new setting has to be added here by hand, and in
// HEADRequest() too if it shapes the connection or the credentials. The source is locked before
// the copy.
void WRHTTPRequest::copySettingsInto(WRHTTPRequest& c) const {
    const std::lock_guard lock(cancelledLock_);
    const std::lock_guard otherLock(c.cancelledLock_);
    c.delegate_ = delegate_;
    c.requestMethod_ = requestMethod_;
    c.postBody_ = postBody_;
    c.shouldStreamPostDataFromDisk_ = shouldStreamPostDataFromDisk_;
    c.postBodyFilePath_ = postBodyFilePath_;
    c.requestHeaders_ = requestHeaders_;
    c.requestCookies_ = requestCookies_;
    c.useCookiePersistence_ = useCookiePersistence_;
    c.useKeychainPersistence_ = useKeychainPersistence_;
    c.useSessionPersistence_ = useSessionPersistence_;
    c.allowCompressedResponse_ = allowCompressedResponse_;
    c.downloadDestinationPath_ = downloadDestinationPath_;
    c.temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
    c.username_ = username_;
    c.password_ = password_;
    c.domain_ = domain_;
    c.proxyUsername_ = proxyUsername_;
    c.proxyPassword_ = proxyPassword_;
    c.proxyDomain_ = proxyDomain_;
    c.proxyHost_ = proxyHost_;
    c.proxyPort_ = proxyPort_;
    c.proxyType_ = proxyType_;
    c.uploadProgressDelegate_ = uploadProgressDelegate_;
    c.downloadProgressDelegate_ = downloadProgressDelegate_;
    c.shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    c.shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    // The length and the built flag describe the body copied above, so the three have to travel
    // together.
    c.postLength_ = postLength_;
    c.haveBuiltPostBody_ = haveBuiltPostBody_;
    c.didStartSelector_ = didStartSelector_;
    c.didFinishSelector_ = didFinishSelector_;
    c.didFailSelector_ = didFailSelector_;
    c.timeOutSeconds_ = timeOutSeconds_;
    c.shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
    c.shouldResetUploadProgress_ = shouldResetUploadProgress_;
    c.showAccurateProgress_ = showAccurateProgress_;
    c.defaultResponseEncoding_ = defaultResponseEncoding_;
    c.allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
    c.userInfo_ = userInfo_;
    c.tag_ = tag_;
    c.useHTTPVersionOne_ = useHTTPVersionOne_;
    c.shouldRedirect_ = shouldRedirect_;
    c.validatesSecureCertificate_ = validatesSecureCertificate_;
    c.clientCertificateIdentity_ = clientCertificateIdentity_;
    c.clientCertificates_ = clientCertificates_;
    c.PACurl_ = PACurl_;
    c.shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    c.numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    c.shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    c.shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    c.persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
    c.authenticationScheme_ = authenticationScheme_;
    c.responseLimits_ = responseLimits_;
    // The copied paths may point into the staging folder: it stays while either needs it.
    c.staging_ = staging_;
}

// Makes a helper that asks for the headers of the same URL. It takes over headers, cookies,
// credentials, proxy and TLS settings, but not the body, the download paths or the delegates,
// since its results are reported through the owner.
std::shared_ptr<WRHTTPRequest> WRHTTPRequest::HEADRequest() {
    std::shared_ptr<WRHTTPRequest> head = makeEmptyCopy();
    const std::lock_guard lock(cancelledLock_);
    const std::lock_guard otherLock(head->cancelledLock_);
    head->requestHeaders_ = requestHeaders_;
    head->requestCookies_ = requestCookies_;
    head->useCookiePersistence_ = useCookiePersistence_;
    head->useKeychainPersistence_ = useKeychainPersistence_;
    head->useSessionPersistence_ = useSessionPersistence_;
    head->allowCompressedResponse_ = allowCompressedResponse_;
    head->username_ = username_;
    head->password_ = password_;
    head->domain_ = domain_;
    head->proxyUsername_ = proxyUsername_;
    head->proxyPassword_ = proxyPassword_;
    head->proxyDomain_ = proxyDomain_;
    head->proxyHost_ = proxyHost_;
    head->proxyPort_ = proxyPort_;
    head->proxyType_ = proxyType_;
    head->shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    head->shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    head->timeOutSeconds_ = timeOutSeconds_;
    head->useHTTPVersionOne_ = useHTTPVersionOne_;
    head->validatesSecureCertificate_ = validatesSecureCertificate_;
    head->clientCertificateIdentity_ = clientCertificateIdentity_;
    head->clientCertificates_ = clientCertificates_;
    head->PACurl_ = PACurl_;
    head->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    head->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    head->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    head->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    head->persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
    // Held weakly, so the helper does not keep its owner alive. Through this link main() has the
    // owner build its headers first, and failWithError() passes an error on to the owner.
    head->mainRequest_ = self();
    head->requestMethod_ = "HEAD";
    return head;
}

// ---- threads ------------------------------------------------------------------------------

void WRHTTPRequest::performOnMainThread(std::function<void()> fn) {
    // On the main thread fn has finished when this returns, possibly while the caller still holds
    // cancelledLock_; from other threads it runs later. Callers must cope with both.
    if (platform::mainQueue().isMainThread()) {
        fn();
    } else {
        WRRunLoop::postToMain(std::move(fn));
    }
}

// Hands fn to the loop that serves this request, where an exception it throws becomes a failure of
// the request. The doing text names the work in the failure report.
void WRHTTPRequest::performOnRequestThread(const char* doing, std::function<void()> fn) {
    WRRunLoop* loop = nullptr;
    {
        const std::lock_guard lock(cancelledLock_);
        // The first call settles the loop for good in the asynchronous case; during
        // startSynchronous() the request's own local loop is already set and is used instead.
        if (runLoop_ == nullptr) {
            runLoop_ = &WRRequestThread::runLoop();
        }
        loop = runLoop_;
    }
    // The wrapper itself holds the request weakly. Callers such as start() and cancel() capture a
    // strong pointer in fn, which is what keeps the request alive until the task has run.
    loop->post([weak = weak_from_this(), doing, fn = std::move(fn)] {
        const std::shared_ptr<WROperation> alive = weak.lock();
        // With no request left to fail, fn still runs, and an exception from it is handled by the
        // guard.
        if (alive == nullptr) {
            platform::runGuarded(fn, doing);
            return;
        }
        std::static_pointer_cast<WRHTTPRequest>(alive)->runFailingOnException(doing, fn);
    });
}

// Has to be called from inside a catch block, because it rethrows the current exception to find
// out its type; with no active exception the rethrow would end the program. It reports the
// exception first and then fails the request, unless that has already ended.
void WRHTTPRequest::failForException(const char* doing) noexcept {
    std::string where;
    std::string name;
    std::string reason;
    // Putting the description together can throw as well. In that case the texts gathered so far
    // are used, and an empty location falls back to the bare doing text.
    try {
        where =
            std::string("an HTTP request to ") +
            locked(url_).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString() +
            " (" + doing + ")";
        try {
            throw;
        } catch (const WRException& named) {
            // The library's own exceptions carry their name.
            name = named.name();
            reason = named.what();
        } catch (...) {
            name = platform::currentExceptionTypeName();
            reason = platform::describeCurrentException();
        }
    } catch (...) {
    }
    platform::reportTaskFailure(where.empty() ? doing : where.c_str());
    try {
        {
            const std::lock_guard lock(cancelledLock_);
            if (finished_ || cancelled_ || error_) {
                return; // it has ended already; the report says what happened
            }
        }
        // The outer error carries the exception's name and the underlying one its reason, the same
        // shape that main() produces for a WRException.
        auto underlying = std::make_shared<const WRError>(
            WRHTTPUtilities::requestError(kWRUnhandledExceptionError, reason));
        failWithError(
            WRHTTPUtilities::requestError(kWRUnhandledExceptionError, name, std::move(underlying)));
    } catch (...) {
        platform::reportTaskFailure("failing an HTTP request after an exception");
    }
}

// The blocks are swapped out under the lock but destroyed after it is released, since destroying
// what they captured can run arbitrary code. Calling this again is harmless, as the members are
// null by then.
void WRHTTPRequest::releaseBlocksOnMainThread() {
    auto blocks = std::make_shared<ReleasedBlocks>();
    {
        const std::lock_guard lock(cancelledLock_);
        blocks->started = std::exchange(startedBlock_, nullptr);
        blocks->headers = std::exchange(headersReceivedBlock_, nullptr);
        blocks->completion = std::exchange(completionBlock_, nullptr);
        blocks->failure = std::exchange(failureBlock_, nullptr);
        blocks->bytesReceived = std::exchange(bytesReceivedBlock_, nullptr);
        blocks->bytesSent = std::exchange(bytesSentBlock_, nullptr);
        blocks->downloadSize = std::exchange(downloadSizeIncrementedBlock_, nullptr);
        blocks->uploadSize = std::exchange(uploadSizeIncrementedBlock_, nullptr);
        blocks->data = std::exchange(dataReceivedBlock_, nullptr);
        blocks->authentication = std::exchange(authenticationNeededBlock_, nullptr);
        blocks->proxyAuthentication = std::exchange(proxyAuthenticationNeededBlock_, nullptr);
        blocks->redirected = std::exchange(requestRedirectedBlock_, nullptr);
    }
    const bool any = blocks->started || blocks->headers || blocks->completion || blocks->failure ||
                     blocks->bytesReceived || blocks->bytesSent || blocks->downloadSize ||
                     blocks->uploadSize || blocks->data || blocks->authentication ||
                     blocks->proxyAuthentication || blocks->redirected;
    if (!any || platform::mainQueue().isMainThread()) {
        return; // released here, with the holder
    }
    WRRunLoop::postToMain([blocks]() mutable { blocks.reset(); });
}

// ---- starting and stopping ----------------------------------------------------------------

void WRHTTPRequest::startAsynchronous() {
    // The queue is given a shared pointer, so the caller may drop its own reference after
    // starting.
    sharedQueue().addOperation(self());
}

// Marks the request as running before main() is posted, so isExecuting() is true as soon as this
// returns.
void WRHTTPRequest::start() {
    {
        const std::lock_guard lock(cancelledLock_);
        inProgress_ = true;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnRequestThread("starting", [me] { me->main(); });
}

// Blocks the calling thread until the request is complete, serving stream events, timers and
// posted work on a local loop. A request that is already cancelled or complete skips the exchange
// and goes straight to the clean-up.
void WRHTTPRequest::startSynchronous() {
    WRRunLoop loop;
    bool run = false;
    {
        const std::lock_guard lock(cancelledLock_);
        isSynchronous_ = true;
        // Points at a local variable, so it has to be cleared before this returns; the destructor
        // and performOnRequestThread() would otherwise use a dead loop.
        runLoop_ = &loop;
        inProgress_ = true;
        run = !cancelled_ && !complete_;
    }
    if (run) {
        // The loop runs on this thread from here on, also for main()'s own timers.
        loop.post([this] { runFailingOnException("starting", [this] { main(); }); });
        // failWithError() sets complete_ as well, so a request that fails to start also ends this
        // wait.
        loop.runUntil([this] { return complete(); });
    }
    // The timer and the stream were registered with the local loop and have to be let go while it
    // still exists. The guard is declared after the loop and is therefore released before the loop
    // is destroyed.
    const std::lock_guard lock(cancelledLock_);
    inProgress_ = false;
    if (statusTimer_) {
        loop.cancelTimer(*statusTimer_);
        statusTimer_.reset();
    }
    if (readStream_) {
        readStream_->close();
        readStream_.reset();
        readStreamIsScheduled_ = false;
    }
    runLoop_ = nullptr;
}

// Returns before the request is cancelled, because the work is posted to the request's loop, where
// the stream can be closed. The captured pointer keeps the request alive until then.
void WRHTTPRequest::cancel() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnRequestThread("cancelling", [me] { me->performCancel(); });
}

// The order matters: failWithError() ignores errors once cancelled_ is set, so the flag comes
// last, or the cancellation would be neither recorded nor reported. A request that has completed
// or been cancelled before is left as it is.
void WRHTTPRequest::performCancel() {
    const std::lock_guard lock(cancelledLock_);
    if (cancelled_ || complete_) {
        return;
    }
    failWithError(
        WRHTTPUtilities::requestError(kWRRequestCancelledErrorType, "The request was cancelled"));
    complete_ = true;
    cancelLoad();
    cancelled_ = true;
}

// Removes the receivers before cancelling, so the failure that cancelling causes finds nobody to
// tell. Reports already waiting for the main thread look up the delegate, the block and the queue
// when they run, and find them cleared too.
void WRHTTPRequest::clearDelegatesAndCancel() {
    {
        const std::lock_guard lock(cancelledLock_);
        delegate_ = nullptr;
        queue_.reset();
        uploadProgressDelegate_ = nullptr;
        downloadProgressDelegate_ = nullptr;
    }
    releaseBlocksOnMainThread();
    cancel();
}

bool WRHTTPRequest::isExecuting() const {
    return locked(inProgress_);
}

bool WRHTTPRequest::isFinished() const {
    return locked(finished_);
}

bool WRHTTPRequest::isCancelled() const {
    return locked(cancelled_);
}

// ---- the exchange -------------------------------------------------------------------------

void WRHTTPRequest::main() {
    // A failure report or the finishing notice can drop the last outside reference, so the request
    // holds itself until this returns.
    const std::shared_ptr<WRHTTPRequest> me = self();
    std::unique_lock lock(cancelledLock_);
    try {
        // An error can come before the start, for example from adding a missing file to a form
        // request. It was reported then, but failWithError() does not finish a request that is not
        // in progress, so that is made up for here.
        if (error_) {
            complete_ = true;
            markAsFinished();
            return;
        }
        complete_ = false;
        didUseCachedResponse_ = false;
        if (url_.isEmpty()) {
            failWithError(WRHTTPUtilities::requestError(kWRUnableToCreateRequestErrorType,
                                                        "Unable to create request (bad url?)"));
            return;
        }
        if (!isHEADForOtherRequest()) {
            buildPostBody();
            // Building the body can fail the request through failWithError(), which has then done
            // the reporting and finishing.
            if (error_) {
                return;
            }
        }
        if (requestMethod_ != "GET") {
            // Clearing the member also switches off the cache fallback in failWithError() for this
            // request.
            downloadCache_ = nullptr; // only GET requests use the cache
        }
        request_ = WRHTTPMessage::create(requestMethod_, url_, useHTTPVersionOne_);
        if (!request_) {
            // Also every scheme but http and https, from the start or through a redirect.
            failWithError(WRHTTPUtilities::requestError(kWRUnableToCreateRequestErrorType,
                                                        "Unable to create request (bad url?)"));
            return;
        }
        if (const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest()) {
            owner->buildRequestHeaders();
        }
        buildRequestHeaders();
        if (downloadCache_ != nullptr) {
            if (cachePolicy_ == kWRUseDefaultCachePolicy) {
                // Stored in the member, because the flag tests below and the one in
                // failWithError() need the actual policy bits.
                cachePolicy_ = downloadCache_->defaultCachePolicy();
            }
            // A usable cached response answers the request without opening a stream.
            if (downloadCache_->canUseCachedDataForRequest(*this)) {
                useDataFromCache();
                return;
            }
            // Either flag is enough. The validators of the cached response go back to the server,
            // so that it can answer 304 without a body if nothing has changed; a cached Etag of
            // "abc", for instance, is sent as If-None-Match: "abc".
            if ((cachePolicy_ & (kWRAskServerIfModifiedWhenStaleCachePolicy |
                                 kWRAskServerIfModifiedCachePolicy)) != 0) {
                if (const std::optional<WRHeaders> cached =
                        downloadCache_->cachedResponseHeadersForURL(url_)) {
                    if (const std::optional<std::string> etag = cached->value("Etag")) {
                        requestHeaders_.set("If-None-Match", *etag);
                    }
                    if (const std::optional<std::string> modified =
                            cached->value("Last-Modified")) {
                        requestHeaders_.set("If-Modified-Since", *modified);
                    }
                }
            }
        }
        applyAuthorizationHeader();
        // The message takes its fields now, after the cache and authorization steps have added
        // theirs. A field put into requestHeaders_ later does not reach this message, which is why
        // a retry sets Range on request_ directly.
        for (const auto& [name, value] : requestHeaders_.fields()) {
            request_->headers.set(name, value);
        }
        if (configureProxies()) {
            startRequest();
        }
    } catch (const WRException& exception) {
        // Other exception types leave main() and are dealt with by whoever runs it.
        auto reason = std::make_shared<const WRError>(
            WRHTTPUtilities::requestError(kWRUnhandledExceptionError, exception.what()));
        failWithError(
            WRHTTPUtilities::requestError(kWRUnhandledExceptionError, exception.name(), reason));
    }
}

// Begins one attempt, either from main() or again from checkRequestStatus() after a time-out. The
// counters of the attempt are reset here, while retryCount_, redirectCount_ and
// partialDownloadSize_ carry over because they span attempts.
void WRHTTPRequest::startRequest() {
    const std::lock_guard lock(cancelledLock_);
    if (cancelled_) {
        return;
    }
    requestStarted();
    downloadComplete_ = false;
    complete_ = false;
    totalBytesRead_ = 0;
    lastBytesRead_ = 0;
    // After a redirect url_ is a different address, so the original is recorded just while no
    // redirect has happened.
    if (redirectCount_ == 0) {
        originalURL_ = url_;
    }
    // Progress reported by an earlier attempt is taken back first; the count that tells whether
    // there was any is cleared afterwards.
    if (lastBytesSent_ > 0) {
        removeUploadProgressSoFar();
    }
    lastBytesSent_ = 0;
    contentLength_ = 0;
    responseHeaders_.reset();
    // A response kept in memory starts as empty bytes rather than no value, so responseData() can
    // tell an empty body from a missing one. With a destination path the bytes go to a file.
    if (downloadDestinationPath_.empty()) {
        rawResponseData_ = Bytes();
    }
    if (!request_) {
        failWithError(WRHTTPUtilities::requestError(kWRInternalErrorWhileBuildingRequestType,
                                                    "Unable to create read stream"));
        return;
    }

    const std::shared_ptr<WRInputStream> body = makeBodyStream();
    postBodyReadStream_ = body;
    const std::shared_ptr<WRReadStream> previous = readStream_;
    readStream_ = WRReadStream::create(*request_, body, body ? postLength_ : 0);
    if (previous && previous != readStream_) {
        // A retry replaces a stream that still runs.
        if (!connectionInfo_ || connectionInfo_->stream != previous) {
            previous->close();
        }
    }
    readStreamIsScheduled_ = false;

    // TLS.
    if (url_.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) {
        readStream_->setValidatesSecureCertificate(validatesSecureCertificate_);
        readStream_->setClientIdentity(clientCertificateIdentity_, clientCertificates_);
    }
    // Proxy.
    if (!proxyHost_.empty() && proxyPort_ != 0) {
        // A missing type is stored as HTTP. Below, "socks" in any letter case selects SOCKS, and
        // other text falls back to HTTP.
        if (proxyType_.empty()) {
            proxyType_ = "HTTP";
        }
        WRStreamProxy proxy;
        proxy.kind = wrLowercase(proxyType_) == "socks" ? WRStreamProxy::Kind::SOCKS
                                                        : WRStreamProxy::Kind::HTTP;
        proxy.host = proxyHost_;
        proxy.port = proxyPort_;
        readStream_->setProxy(proxy);
    }
    // Persistent connections; the old stream of a reused record is closed after the open.
    std::shared_ptr<WRReadStream> oldStream;
    {
        // The pool's lock is taken while cancelledLock_ is held, as in failWithError() and
        // connectionID(). Taking the two in the opposite order elsewhere could deadlock.
        const std::lock_guard pool(WRConnectionPool::shared().lock());
        choosePersistentConnection();
        if (connectionInfo_) {
            oldStream = std::exchange(connectionInfo_->stream, readStream_);
        }
    }
    const std::optional<WRDate> wakeUp = WRBandwidthThrottle::shared().wakeUpTime();
    // While throttling holds traffic back until a later wake-up time, the stream is left
    // unscheduled. The time-out test requires a scheduled stream, so this waiting does not count
    // against the request.
    if (!(WRHTTPRequest::isBandwidthThrottled() && wakeUp && *wakeUp > WRHTTPUtilities::now())) {
        scheduleReadStream();
    }
    const std::weak_ptr<WRHTTPRequest> weak = self();
    WRReadStream* const stream = readStream_.get();
    // The request owns the stream and the stream owns this callback, so a strong capture would
    // keep both alive forever. The raw pointer serves for comparison alone: events from a stream
    // that a retry has since replaced are ignored.
    readStream_->setClient([weak, stream](WRReadStream::Event event) {
        if (const std::shared_ptr<WRHTTPRequest> request = weak.lock()) {
            if (request->locked(request->readStream_).get() == stream) {
                request->runFailingOnException("reading the response",
                                               [&] { request->handleNetworkEvent(event); });
            }
        }
    });
    // The client is set before opening, so that the first events already have a receiver.
    const bool opened = readStream_->open(*runLoop_);
    if (oldStream && oldStream != readStream_) {
        oldStream->close();
    }
    if (!opened) {
        // With the flag cleared first, failWithError() does not give the broken connection a new
        // expiry time.
        connectionCanBeReused_ = false;
        destroyReadStream();
        failWithError(WRHTTPUtilities::requestError(kWRInternalErrorWhileBuildingRequestType,
                                                    "Unable to start HTTP connection"));
        return;
    }
    // Progress totals of this attempt.
    if (!isHEADForOtherRequest()) {
        if (shouldResetUploadProgress_) {
            // With accurate progress a body of 5000 bytes adds 5000 to the expected total;
            // otherwise the whole request counts as 1.
            incrementUploadSizeBy(showAccurateProgress_ ? static_cast<long long>(postLength_) : 1);
            const std::weak_ptr<WRHTTPRequest> me = self();
            // The indicator gets a way to look up the delegate instead of the pointer itself, so a
            // delegate that has been cleared, or a request that has gone, yields null.
            updateProgressIndicator(
                [me]() -> WRObject* {
                    const auto r = me.lock();
                    return r ? r->uploadProgressDelegate() : nullptr;
                },
                0, 1);
        }
        // A resumed download keeps the progress it had reached instead of dropping back to zero.
        if (shouldResetDownloadProgress_ && partialDownloadSize_ == 0) {
            const std::weak_ptr<WRHTTPRequest> me = self();
            updateProgressIndicator(
                [me]() -> WRObject* {
                    const auto r = me.lock();
                    return r ? r->downloadProgressDelegate() : nullptr;
                },
                0, 1);
        }
    }
    // Idle time is measured from the opening of the stream until something moves the mark forward.
    lastActivityTime_ = WRHTTPUtilities::now();
    // A retry arrives here with the earlier timer still registered; overwriting its id would leave
    // it running with no way to cancel it.
    if (statusTimer_) {
        runLoop_->cancelTimer(*statusTimer_);
    }
    // The weak capture lets the request be destroyed while the timer is registered; the destructor
    // then cancels it.
    statusTimer_ = runLoop_->addTimer(kStatusCheckInterval, true, [weak] {
        if (const std::shared_ptr<WRHTTPRequest> request = weak.lock()) {
            request->runFailingOnException("checking for a time-out",
                                           [&] { request->checkRequestStatus(); });
        }
    });
}

// Handles a stream event under the lock and only notes which follow-up is needed. Redirects and
// new credentials are acted on after this scope has given up the lock, since they start further
// work.
void WRHTTPRequest::handleNetworkEvent(WRReadStream::Event event) {
    const std::shared_ptr<WRHTTPRequest> me = self();
    bool redirect = false;
    int authentication = 0;
    {
        const std::lock_guard lock(cancelledLock_);
        // Events that arrive after a failure or a cancel are dropped, because the stream's data no
        // longer has a place to go.
        if (complete_ || cancelled_) {
            return;
        }
        switch (event) {
        case WRReadStream::Event::HasBytesAvailable:
            handleBytesAvailable();
            break;
        case WRReadStream::Event::ErrorOccurred:
            handleStreamError();
            break;
        case WRReadStream::Event::EndEncountered:
            handleStreamComplete();
            break;
        }
        // The handlers above may have destroyed the stream.
        if (readStream_) {
            performThrottling();
        }
        // Follow-ups wait until the response has been read to its end. A redirect takes precedence
        // over authentication, where 2 leads to the proxy's credentials and 1 to the server's.
        redirect = downloadComplete_ && needsRedirect_;
        authentication = downloadComplete_ ? authenticationNeeded_ : 0;
    }
    if (redirect) {
        // When the delegate is asked, the redirect is not carried out here.
        if (!willAskDelegateToConfirmRedirect()) {
            performRedirect();
        }
    } else if (authentication == 2) {
        attemptToApplyProxyCredentialsAndResume();
    } else if (authentication == 1) {
        attemptToApplyCredentialsAndResume();
    }
}

// The periodic check: it applies throttling, fails or retries an idle request, and accounts for
// uploaded bytes, for which no stream event is handled above.
void WRHTTPRequest::checkRequestStatus() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    std::unique_lock lock(cancelledLock_);
    // Cancels the timer just when the request is no longer in progress, so after a retry the newly
    // added timer goes on.
    const auto stopTimerWhenDone = [this] {
        if (!inProgress_ && statusTimer_ && runLoop_ != nullptr) {
            runLoop_->cancelTimer(*statusTimer_);
            statusTimer_.reset();
        }
    };
    if (cancelled_ || complete_) {
        stopTimerWhenDone();
        return;
    }
    if (readStream_) {
        performThrottling();
    }
    const WRDate now = WRHTTPUtilities::now();
    // Before any activity has been recorded the request counts as not idle.
    const double idle = lastActivityTime_ ? now - *lastActivityTime_ : 0.0;
    const bool timedOut =
        readStream_ && readStreamIsScheduled_ && lastActivityTime_ &&
        hasTimedOut(idle, timeOutSeconds_, postLength_, uploadBufferSize_, totalBytesSent_);
    if (timedOut) {
        // With two retries allowed, the time-outs at counts 0 and 1 start a new attempt and the
        // third one fails the request.
        if (retryCount_ >= numberOfTimesToRetryOnTimeout_) {
            failWithError(WRHTTPUtilities::requestError(kWRRequestTimedOutErrorType,
                                                        "The request timed out"));
            cancelLoad();
            complete_ = true;
        } else {
            updatePartialDownloadSize();
            // Asks for the part still missing: with 1000 bytes on disk the field reads
            // "bytes=1000-", and offsets count from zero, so that is the first byte not yet
            // received. The message is reused because a retry does not pass through main().
            if (partialDownloadSize_ > 0 && request_) {
                request_->headers.set("Range",
                                      "bytes=" + std::to_string(partialDownloadSize_) + "-");
            }
            ++retryCount_;
            unscheduleReadStream();
            startRequest();
        }
        stopTimerWhenDone();
        return;
    }
    if (readStream_) {
        // Upload progress is found by comparing totals: going from 3000 to 5000 bytes charges 2000
        // to the bandwidth count and renews the activity time. Without that renewal a long upload
        // would look idle, as the response has not begun.
        if (postLength_ > 0) {
            lastBytesSent_ = totalBytesSent_;
            totalBytesSent_ = readStream_->requestBytesWritten();
            if (totalBytesSent_ > lastBytesSent_) {
                lastActivityTime_ = now;
                WRBandwidthThrottle::shared().incrementBandwidthUsedInLastSecond(
                    static_cast<unsigned long>(totalBytesSent_ - lastBytesSent_));
            }
        }
        updateProgressIndicators();
    }
    stopTimerWhenDone();
}

// With a limit of 10 seconds and no body, 10 idle seconds are still allowed and 10.25 are too
// many. With a body and nothing reported sent, the limit becomes 15. A limit of zero or less turns
// time-outs off, and an unknown buffer size of 0 keeps the longer limit in force.
bool WRHTTPRequest::hasTimedOut(double idle, double timeOutSeconds, unsigned long long postLength,
                                unsigned long long uploadBufferSize,
                                unsigned long long totalBytesSent) {
    if (timeOutSeconds <= 0 || idle <= timeOutSeconds) {
        return false;
    }
    // A body whose first buffer has not been reported gets half as long again.
    return postLength == 0 || (uploadBufferSize > 0 && totalBytesSent > uploadBufferSize) ||
           idle > timeOutSeconds * 1.5;
}

// The common way out for failures. It marks the request complete, gives up the connection where
// needed, and then records and reports the first error alone. The clean-up comes before the early
// return, so it happens for a repeated failure as well.
void WRHTTPRequest::failWithError(const WRError& theError) {
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    complete_ = true;
    // After an authentication or redirection error the exchange itself went well, so the stream
    // and its connection are not torn down here.
    if (theError.code != kWRAuthenticationErrorType &&
        theError.code != kWRTooMuchRedirectionErrorType) {
        {
            const std::lock_guard pool(WRConnectionPool::shared().lock());
            if (connectionInfo_) {
                connectionInfo_->request.reset();
                WRConnectionPool::shared().removeRecord(connectionInfo_);
            }
        }
        destroyReadStream();
    }
    // A connection that can serve another request stays in the pool for
    // persistentConnectionTimeoutSeconds_ from now.
    if (connectionCanBeReused_ && connectionInfo_) {
        const std::lock_guard pool(WRConnectionPool::shared().lock());
        connectionInfo_->expires = WRHTTPUtilities::now() + persistentConnectionTimeoutSeconds_;
    }
    // A second error neither replaces the first nor is reported again.
    if (cancelled_ || error_) {
        return;
    }
    // If the policy allows it, a cached response takes the place of the failure: error_ stays
    // unset and no failure is reported.
    if (downloadCache_ != nullptr && (cachePolicy_ & kWRFallbackToCacheIfLoadFailsCachePolicy) &&
        downloadCache_->canUseCachedDataForRequest(*this)) {
        useDataFromCache();
        return;
    }
    error_ = theError;
    const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest();
    // A failed HEAD helper makes its owner fail with the same error, and the report goes out in
    // the owner's name, as its delegate and blocks are the ones that matter.
    if (owner) {
        const std::lock_guard ownerLock(owner->cancelledLock_);
        owner->error_ = theError;
    }
    (owner ? owner : me)->reportFailure();
    // Before the start there is nothing to finish yet; main() sees error_ and finishes the request
    // then.
    if (inProgress_) {
        markAsFinished();
    }
}

// Ends the operation and may be called repeatedly: operationDidFinish() runs on the first call
// alone. The request holds itself meanwhile, because the notice may drop the last outside
// reference.
void WRHTTPRequest::markAsFinished() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    bool notify = false;
    {
        const std::lock_guard lock(cancelledLock_);
        request_.reset();
        requestAuthentication_.reset();
        proxyAuthentication_.reset();
        notify = !finished_;
        inProgress_ = false;
        finished_ = true;
        releaseStagingFolder();
    }
    if (notify) {
        operationDidFinish();
    }
}

// Releases what the transfer was using: streams, open files, temporary files and the PAC file
// request. It reports nothing itself, so callers record the failure before calling it.
void WRHTTPRequest::cancelLoad() {
    const std::lock_guard lock(cancelledLock_);
    if (PACFileRequest_) {
        // Without its delegate the PAC file request cannot report its own cancellation back to
        // this one.
        PACFileRequest_->setDelegate(nullptr);
        PACFileRequest_->cancel();
        PACFileRequest_.reset();
    }
    PACFileData_.reset();
    destroyReadStream();
    if (postBodyReadStream_) {
        postBodyReadStream_->close();
        postBodyReadStream_.reset();
    }
    if (downloadDestinationPath_.empty()) {
        // After a failure or a cancel complete_ is already set, so the bytes received so far
        // remain readable.
        if (!complete_) {
            rawResponseData_.reset();
        }
    } else {
        // The output files are closed before they are removed below, and the null pointers stop
        // the destructor from closing them twice.
        if (fileDownloadOutputStream_ != nullptr) {
            std::fclose(fileDownloadOutputStream_);
            fileDownloadOutputStream_ = nullptr;
        }
        if (inflatedFileDownloadOutputStream_ != nullptr) {
            std::fclose(inflatedFileDownloadOutputStream_);
            inflatedFileDownloadOutputStream_ = nullptr;
        }
        // A failure or a cancel sets complete first: files of the request's own staging
        // folder go all the same, as nothing can use them now.
        if ((!complete_ || ownsStagedFile(temporaryFileDownloadPath_)) &&
            !allowResumeForFileDownloads_) {
            removeTemporaryDownloadFile();
        }
        if (!complete_ || ownsStagedFile(temporaryUncompressedDataDownloadPath_)) {
            removeTemporaryUncompressedDownloadFile();
        }
    }
    // The body files are kept while the request may be sent again with credentials or as a retry.
    // Clearing the flag afterwards spares the destructor a second removal.
    if (authenticationNeeded_ == 0 && !willRetryRequest_ && didCreateTemporaryPostDataFile_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        didCreateTemporaryPostDataFile_ = false;
    }
    releaseStagingFolder();
}

// ---- reports ------------------------------------------------------------------------------

void WRHTTPRequest::requestStarted() {
    // A HEAD helper stays silent, since its owner does the reporting.
    if (error_ || isHEADForOtherRequest()) {
        return;
    }
    // Only a call that someone takes goes to the main thread; it is checked again there.
    if (!didStartSelector_.respondsTo(delegate_) && !startedBlock_ &&
        !(queue_ && WRSelectors::requestStarted().respondsTo(queue_.get()))) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    // The receivers are looked up when the task runs, in the order delegate, block, queue. The
    // strong pointer keeps the request alive until then, and the local copy of the block survives
    // even if the block itself makes the request release its blocks.
    performOnMainThread([me] {
        me->locked(me->didStartSelector_).perform(me->delegate(), *me);
        if (const Block block = me->locked(me->startedBlock_)) {
            block();
        }
        if (const std::shared_ptr<WRObject> q = me->queue()) {
            WRSelectors::requestStarted().perform(q.get(), *me);
        }
    });
}

void WRHTTPRequest::requestRedirected() {
    if (error_ || isHEADForOtherRequest()) {
        return;
    }
    // Redirects are not passed to the queue, so a delegate or a block has to be there for the call
    // to be worth making.
    if (!WRSelectors::requestRedirected().respondsTo(delegate_) && !requestRedirectedBlock_) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnMainThread([me] {
        WRSelectors::requestRedirected().perform(me->delegate(), *me);
        if (const Block block = me->locked(me->requestRedirectedBlock_)) {
            block();
        }
    });
}

void WRHTTPRequest::requestReceivedResponseHeaders(const WRHeaders& headers) {
    if (error_ || isHEADForOtherRequest()) {
        return;
    }
    if (!didReceiveResponseHeadersSelector_.respondsTo(delegate_) && !headersReceivedBlock_ &&
        !(queue_ && WRSelectors::requestDidReceiveResponseHeaders().respondsTo(queue_.get()))) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    // The headers are captured by value, because a retry resets the request's own before the main
    // thread may have got to them.
    performOnMainThread([me, headers] {
        me->locked(me->didReceiveResponseHeadersSelector_).perform(me->delegate(), *me, headers);
        if (const HeadersBlock block = me->locked(me->headersReceivedBlock_)) {
            block(headers);
        }
        if (const std::shared_ptr<WRObject> q = me->queue()) {
            WRSelectors::requestDidReceiveResponseHeaders().perform(q.get(), *me, headers);
        }
    });
}

// The task carries its own copy of the bytes, so the caller may reuse its buffer at once. Who
// receives them is decided on the main thread.
void WRHTTPRequest::passOnReceivedData(const Bytes& data) {
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnMainThread([me, data] {
        me->locked(me->didReceiveDataSelector_).perform(me->delegate(), *me, data);
        if (const DataBlock block = me->locked(me->dataReceivedBlock_)) {
            block(data);
        }
    });
}

// Posted without first looking for a receiver, unlike requestStarted(). A request that holds an
// error is not reported as finished.
void WRHTTPRequest::reportFinished() {
    if (error_ || isHEADForOtherRequest()) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    auto report = [me] {
        me->locked(me->didFinishSelector_).perform(me->delegate(), *me);
        if (const Block block = me->locked(me->completionBlock_)) {
            block();
        }
        if (const std::shared_ptr<WRObject> q = me->queue()) {
            WRSelectors::requestFinished().perform(q.get(), *me);
        }
    };
    // The report of a PAC file request runs directly on the calling thread, before this returns.
    if (isPACFileRequest_) {
        report();
    } else {
        performOnMainThread(report);
    }
}

// Reports on the request it is called on, which for a failed HEAD helper is the owner. It has no
// test of error_, as failWithError() has just set it.
void WRHTTPRequest::reportFailure() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    auto report = [me] {
        me->locked(me->didFailSelector_).perform(me->delegate(), *me);
        if (const Block block = me->locked(me->failureBlock_)) {
            block();
        }
        if (const std::shared_ptr<WRObject> q = me->queue()) {
            WRSelectors::requestFailed().perform(q.get(), *me);
        }
    };
    // Read through locked() because failWithError() no longer holds the owner's lock when it calls
    // this.
    if (locked(isPACFileRequest_)) {
        report();
    } else {
        performOnMainThread(report);
    }
}

// ---- results ------------------------------------------------------------------------------

bool WRHTTPRequest::isResponseCompressed() {
    const std::lock_guard lock(cancelledLock_);
    if (!responseHeaders_) {
        return false;
    }
    const std::optional<std::string> encoding = responseHeaders_->value("Content-Encoding");
    // A substring is enough, so "x-gzip" and a list such as "gzip, identity" count as compressed.
    return encoding && encoding->find("gzip") != std::string::npos;
}

// When inflating was put off until the end, the stored bytes are still compressed and are inflated
// anew on each call, so a caller that needs them repeatedly should keep the result. The limit on
// the inflated size guards against a small body that expands enormously.
std::optional<Bytes> WRHTTPRequest::responseData() {
    const std::lock_guard lock(cancelledLock_);
    if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_ && rawResponseData_) {
        return WRDataDecompressor::uncompressData(*rawResponseData_, nullptr,
                                                  responseLimits_.inflatedBody);
    }
    return rawResponseData_;
}

// Goes through responseData(), so deferred compression is undone before decoding. The encoding set
// for the response wins, and the default steps in when that is empty.
std::optional<std::string> WRHTTPRequest::responseString() {
    const std::lock_guard lock(cancelledLock_);
    const std::optional<Bytes> data = responseData();
    if (!data) {
        return std::nullopt;
    }
    const WRStringEncoding encoding =
        responseEncoding_.empty() ? defaultResponseEncoding_ : responseEncoding_;
    return WRHTTPUtilities::decode(*data, encoding);
}

// Returns 0 when the request holds no connection record.
int WRHTTPRequest::connectionID() {
    const std::lock_guard lock(cancelledLock_);
    const std::lock_guard pool(WRConnectionPool::shared().lock());
    return connectionInfo_ ? connectionInfo_->id : 0;
}

// ---- class-wide ---------------------------------------------------------------------------

double WRHTTPRequest::defaultTimeOutSeconds() {
    return defaultTimeOut.load();
}

void WRHTTPRequest::setDefaultTimeOutSeconds(double seconds) {
    defaultTimeOut.store(seconds);
}

WRResponseLimits WRHTTPRequest::defaultResponseLimits() {
    const std::lock_guard lock(defaultLimitsMutex);
    return defaultLimits;
}

void WRHTTPRequest::setDefaultResponseLimits(const WRResponseLimits& limits) {
    const std::lock_guard lock(defaultLimitsMutex);
    defaultLimits = limits;
}

WROperationQueue& WRHTTPRequest::sharedQueue() {
    // Created on first use and deliberately not deleted, so no static destructor can take the
    // queue away from requests still running at exit.
    static WROperationQueue* queue = new WROperationQueue(4);
    return *queue;
}

WRCacheDelegate* WRHTTPRequest::defaultCache() {
    const std::lock_guard lock(defaultCacheMutex);
    // Copies the pointer under the lock; later changes to the default do not affect a request that
    // has taken it.
    return defaultCacheDelegate;
}

void WRHTTPRequest::setDefaultCache(WRCacheDelegate* cache) {
    const std::lock_guard lock(defaultCacheMutex);
    defaultCacheDelegate = cache;
}

bool WRHTTPRequest::isNetworkInUse() {
    return WRConnectionPool::shared().isNetworkInUse();
}

void WRHTTPRequest::expirePersistentConnections() {
    WRConnectionPool::shared().expirePersistentConnections(WRHTTPUtilities::now());
}

} // namespace webrequests
