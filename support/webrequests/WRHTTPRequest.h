#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/CompressionDecompressor.h"
#include "support/webrequests/CompressionError.h"
#include "support/webrequests/WRAuthentication.h"
#include "support/webrequests/WRCacheDelegate.h"
#include "support/webrequests/WRConnectionPool.h"
#include "support/webrequests/WRCookie.h"
#include "support/webrequests/WRCredentialStore.h"
#include "support/webrequests/WRHTTPMessage.h"
#include "support/webrequests/WRHTTPRequestDelegate.h"
#include "support/webrequests/WRHTTPUtilities.h"
#include "support/webrequests/WRHeaders.h"
#include "support/webrequests/WRInputStream.h"
#include "support/webrequests/WROperation.h"
#include "support/webrequests/WRReadStream.h"
#include "support/webrequests/WRResponseLimits.h"
#include "support/webrequests/WRRunLoop.h"
#include "support/webrequests/WRSelector.h"
#include "support/webrequests/WRSessionCredentials.h"
#include "support/webrequests/WRStagingFolder.h"

#include <QUrl>

#include <any>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace webrequests {

inline constexpr const char* kWRHTTPRequestVersion = "v1.0 2011-09-19";

// A thrown misuse of the library, with a name and a reason.
class WRException : public std::runtime_error {
public:
    WRException(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
};

// One HTTP exchange: made for a URL, configured through its properties, started
// synchronously or asynchronously, and reporting its start, response headers, redirects,
// data, success and failure to its delegate, its queue and its blocks, always on the main
// thread. An operation, so that it can run on an operation queue. Made only through the
// requestWithURL functions (it lives in a shared pointer).
class WRHTTPRequest : public WROperation, public WRThrottledRequest, public virtual WRObject {
public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const WRHeaders&)>;
    using SizeBlock = std::function<void(long long amount, unsigned long long total)>;
    using AmountBlock = std::function<void(long long size)>;
    using DataBlock = std::function<void(const Bytes&)>;

    // ---- creation ----------------------------------------------------------------------
    [[nodiscard]] static std::shared_ptr<WRHTTPRequest> requestWithURL(const QUrl& url);
    [[nodiscard]] static std::shared_ptr<WRHTTPRequest>
    requestWithURL(const QUrl& url, WRCacheDelegate* cache, int cachePolicy = 0);

    ~WRHTTPRequest() override;
    WRHTTPRequest(const WRHTTPRequest&) = delete;
    WRHTTPRequest& operator=(const WRHTTPRequest&) = delete;

    // A new request of the same class for the same URL with the settings a copy keeps.
    [[nodiscard]] virtual std::shared_ptr<WRHTTPRequest> copy() const;

    // A HEAD request for the same URL made for this one (to learn its size first).
    [[nodiscard]] std::shared_ptr<WRHTTPRequest> HEADRequest();

    // ---- starting and stopping ---------------------------------------------------------
    void startAsynchronous();
    void startSynchronous();
    void start() override;
    void cancel() override;
    // After this no callback reaches the caller.
    void clearDelegatesAndCancel();
    [[nodiscard]] bool isExecuting() const override;
    [[nodiscard]] bool isFinished() const override;
    [[nodiscard]] bool isCancelled() const override;

    // ---- building (see WRHTTPRequestBuilding.cpp) ---------------------------------------
    void addRequestHeader(const std::string& name, const std::string& value);
    void appendPostData(std::span<const std::uint8_t> data);
    void appendPostDataFromFile(const std::string& path);
    void setupPostBody();
    virtual void buildPostBody();
    void buildRequestHeaders();
    void applyCookieHeader();

    // ---- results -----------------------------------------------------------------------
    // The body, inflated when it came gzip-encoded and inflating waits until now.
    [[nodiscard]] std::optional<Bytes> responseData();
    // The body decoded with the response's encoding, as UTF-8; none without body data.
    [[nodiscard]] std::optional<std::string> responseString();
    [[nodiscard]] bool isResponseCompressed();
    [[nodiscard]] int connectionID();

    // ---- authentication (see WRHTTPRequestAuthentication.cpp) ---------------------------
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    void addBasicAuthenticationHeaderWithUsername(const std::string& username,
                                                  const std::string& password);
    void saveCredentialsToKeychain(const WRCredentials& credentials);
    void saveProxyCredentialsToKeychain(const WRCredentials& credentials);
    [[nodiscard]] bool showAuthenticationDialog() { return false; }
    [[nodiscard]] bool showProxyAuthenticationDialog() { return false; }
    static void saveCredentials(const WRStoredCredential& credential, const std::string& host,
                                int port, const std::string& protocol, const std::string& realm);
    static void saveCredentialsForProxy(const WRStoredCredential& credential,
                                        const std::string& host, int port,
                                        const std::string& realm);
    [[nodiscard]] static std::optional<WRStoredCredential>
    savedCredentials(const std::string& host, int port, const std::string& protocol,
                     const std::string& realm);
    [[nodiscard]] static std::optional<WRStoredCredential>
    savedCredentialsForProxy(const std::string& host, int port, const std::string& realm);
    static void removeCredentials(const std::string& host, int port, const std::string& protocol,
                                  const std::string& realm);
    static void removeCredentialsForProxy(const std::string& host, int port,
                                          const std::string& realm);
    // Empties the server session credentials, the session cookies and the default cache's
    // session store.
    static void clearSession();

    // ---- redirects ---------------------------------------------------------------------
    // For a delegate that took a redirect over: follows it to the URL.
    void redirectToURL(const QUrl& url);

    // ---- class-wide settings -----------------------------------------------------------
    [[nodiscard]] static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    // The limits a new request starts with.
    [[nodiscard]] static WRResponseLimits defaultResponseLimits();
    static void setDefaultResponseLimits(const WRResponseLimits& limits);
    [[nodiscard]] static WROperationQueue& sharedQueue();
    [[nodiscard]] static WRCacheDelegate* defaultCache();
    static void setDefaultCache(WRCacheDelegate* cache);
    [[nodiscard]] static bool isNetworkInUse();
    static void expirePersistentConnections();
    // Bandwidth: the shared throttle's figures.
    [[nodiscard]] static bool isBandwidthThrottled();
    [[nodiscard]] static unsigned long maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(unsigned long bytes);
    [[nodiscard]] static unsigned long averageBandwidthUsedPerSecond();
    static void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    [[nodiscard]] static unsigned long maxUploadReadLength();

    // Runs fn on the main thread: at once when already there, else posted without waiting.
    static void performOnMainThread(std::function<void()> fn);

    // Sets an indicator to progress / total on the main thread. The indicator is asked for
    // again at delivery, so one cleared on the way gets nothing.
    static void updateProgressIndicator(std::function<WRObject*()> indicator,
                                        unsigned long long progress, unsigned long long total);
    // Calls the selector on the target on the main thread with the request and the amount,
    // when the target (asked for again at delivery) responds to it.
    static void performAmountSelector(const WRAmountSelector& selector,
                                      std::function<WRObject*()> target,
                                      std::shared_ptr<WRHTTPRequest> request, long long amount);

    // The time-out rule of the status check: idle longer than the time-out, and then only
    // without a body, after more than the learned buffer was sent, or idle half as long again.
    [[nodiscard]] static bool hasTimedOut(double idle, double timeOutSeconds,
                                          unsigned long long postLength,
                                          unsigned long long uploadBufferSize,
                                          unsigned long long totalBytesSent);

    // ---- progress (see WRHTTPRequestProgress.cpp) ---------------------------------------
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void incrementUploadSizeBy(long long amount);
    void incrementDownloadSizeBy(long long amount);
    void removeUploadProgressSoFar();
    // Whether anyone hears of progress that way: the queue, that way's indicator or its
    // blocks. Most requests have nobody, and telling nobody costs each request allocations.
    [[nodiscard]] bool progressIsHeard(bool upload) const;
    void performThrottling() override;

    // ---- request description -----------------------------------------------------------
    [[nodiscard]] QUrl url() const;
    void setURL(const QUrl& url);
    [[nodiscard]] QUrl originalURL() const;
    [[nodiscard]] QUrl redirectURL() const;
    [[nodiscard]] std::string requestMethod() const;
    void setRequestMethod(const std::string& method);
    [[nodiscard]] WRHeaders requestHeaders() const;
    void setRequestHeaders(WRHeaders headers);
    [[nodiscard]] std::vector<WRCookie> requestCookies() const;
    void setRequestCookies(std::vector<WRCookie> cookies);
    [[nodiscard]] std::optional<Bytes> postBody() const;
    void setPostBody(std::optional<Bytes> body);
    [[nodiscard]] std::optional<Bytes> compressedPostBody() const;
    [[nodiscard]] std::string postBodyFilePath() const;
    void setPostBodyFilePath(const std::string& path);
    [[nodiscard]] std::string compressedPostBodyFilePath() const;
    [[nodiscard]] bool shouldStreamPostDataFromDisk() const;
    void setShouldStreamPostDataFromDisk(bool stream);
    [[nodiscard]] bool didCreateTemporaryPostDataFile() const;
    [[nodiscard]] unsigned long long postLength() const;
    [[nodiscard]] bool haveBuiltPostBody() const;
    [[nodiscard]] bool haveBuiltRequestHeaders() const;
    [[nodiscard]] bool shouldCompressRequestBody() const;
    void setShouldCompressRequestBody(bool compress);
    [[nodiscard]] std::optional<std::string> userAgentString() const;
    void setUserAgentString(std::optional<std::string> agent);
    [[nodiscard]] bool useHTTPVersionOne() const;
    void setUseHTTPVersionOne(bool use);
    [[nodiscard]] bool allowCompressedResponse() const;
    void setAllowCompressedResponse(bool allow);
    [[nodiscard]] bool shouldWaitToInflateCompressedResponses() const;
    void setShouldWaitToInflateCompressedResponses(bool wait);
    [[nodiscard]] bool useCookiePersistence() const;
    void setUseCookiePersistence(bool use);
    [[nodiscard]] bool useSessionPersistence() const;
    void setUseSessionPersistence(bool use);
    [[nodiscard]] bool useKeychainPersistence() const;
    void setUseKeychainPersistence(bool use);
    [[nodiscard]] std::optional<std::string> username() const;
    void setUsername(std::optional<std::string> value);
    [[nodiscard]] std::optional<std::string> password() const;
    void setPassword(std::optional<std::string> value);
    [[nodiscard]] std::optional<std::string> domain() const;
    void setDomain(std::optional<std::string> value);
    [[nodiscard]] std::optional<std::string> proxyUsername() const;
    void setProxyUsername(std::optional<std::string> value);
    [[nodiscard]] std::optional<std::string> proxyPassword() const;
    void setProxyPassword(std::optional<std::string> value);
    [[nodiscard]] std::optional<std::string> proxyDomain() const;
    void setProxyDomain(std::optional<std::string> value);
    [[nodiscard]] bool shouldPresentCredentialsBeforeChallenge() const;
    void setShouldPresentCredentialsBeforeChallenge(bool present);
    [[nodiscard]] bool shouldPresentAuthenticationDialog() const;
    void setShouldPresentAuthenticationDialog(bool present);
    [[nodiscard]] bool shouldPresentProxyAuthenticationDialog() const;
    void setShouldPresentProxyAuthenticationDialog(bool present);
    [[nodiscard]] std::string proxyHost() const;
    void setProxyHost(const std::string& host);
    [[nodiscard]] int proxyPort() const;
    void setProxyPort(int port);
    [[nodiscard]] std::string proxyType() const;
    void setProxyType(const std::string& type);
    [[nodiscard]] QUrl PACurl() const;
    void setPACurl(const QUrl& url);
    [[nodiscard]] bool validatesSecureCertificate() const;
    void setValidatesSecureCertificate(bool validates);
    [[nodiscard]] std::optional<WRClientIdentity> clientCertificateIdentity() const;
    void setClientCertificateIdentity(std::optional<WRClientIdentity> identity);
    [[nodiscard]] std::vector<std::string> clientCertificates() const;
    void setClientCertificates(std::vector<std::string> certificatesPem);
    [[nodiscard]] bool shouldRedirect() const;
    void setShouldRedirect(bool redirect);
    [[nodiscard]] bool shouldUseRFC2616RedirectBehaviour() const;
    void setShouldUseRFC2616RedirectBehaviour(bool use);
    [[nodiscard]] double timeOutSeconds() const;
    void setTimeOutSeconds(double seconds);
    [[nodiscard]] int numberOfTimesToRetryOnTimeout() const;
    void setNumberOfTimesToRetryOnTimeout(int times);
    [[nodiscard]] bool shouldAttemptPersistentConnection() const;
    void setShouldAttemptPersistentConnection(bool attempt);
    [[nodiscard]] double persistentConnectionTimeoutSeconds() const;
    void setPersistentConnectionTimeoutSeconds(double seconds);
    [[nodiscard]] std::string downloadDestinationPath() const;
    void setDownloadDestinationPath(const std::string& path);
    [[nodiscard]] std::string temporaryFileDownloadPath() const;
    void setTemporaryFileDownloadPath(const std::string& path);
    [[nodiscard]] std::string temporaryUncompressedDataDownloadPath() const;
    void setTemporaryUncompressedDataDownloadPath(const std::string& path);
    [[nodiscard]] bool allowResumeForFileDownloads() const;
    void setAllowResumeForFileDownloads(bool allow);
    [[nodiscard]] WRStringEncoding defaultResponseEncoding() const;
    void setDefaultResponseEncoding(const WRStringEncoding& encoding);
    [[nodiscard]] WRCacheDelegate* downloadCache() const;
    void setDownloadCache(WRCacheDelegate* cache);
    [[nodiscard]] int cachePolicy() const;
    void setCachePolicy(int policy);
    [[nodiscard]] int cacheStoragePolicy() const;
    void setCacheStoragePolicy(int policy);
    [[nodiscard]] double secondsToCache() const;
    void setSecondsToCache(double seconds);
    // How much of the response this request takes into memory; a body or a PAC file beyond
    // them fails (code 1 for a body held in memory, code 11 for inflating past the bound).
    [[nodiscard]] WRResponseLimits responseLimits() const;
    void setResponseLimits(const WRResponseLimits& limits);
    [[nodiscard]] bool showAccurateProgress() const;
    void setShowAccurateProgress(bool accurate);
    [[nodiscard]] bool shouldResetDownloadProgress() const;
    void setShouldResetDownloadProgress(bool reset);
    [[nodiscard]] bool shouldResetUploadProgress() const;
    void setShouldResetUploadProgress(bool reset);
    [[nodiscard]] unsigned long long uploadBufferSize() const;
    [[nodiscard]] std::any userInfo() const;
    void setUserInfo(std::any info);
    [[nodiscard]] long long tag() const;
    void setTag(long long tag);

    // Callback targets: the delegate and the progress delegates are not kept alive; the
    // queue is.
    [[nodiscard]] WRObject* delegate() const;
    void setDelegate(WRObject* delegate);
    [[nodiscard]] std::shared_ptr<WRObject> queue() const;
    void setQueue(std::shared_ptr<WRObject> queue);
    [[nodiscard]] WRObject* uploadProgressDelegate() const;
    void setUploadProgressDelegate(WRObject* indicator);
    [[nodiscard]] WRObject* downloadProgressDelegate() const;
    void setDownloadProgressDelegate(WRObject* indicator);
    void setDidStartSelector(WRRequestSelector selector);
    void setDidReceiveResponseHeadersSelector(WRHeadersSelector selector);
    void setWillRedirectSelector(WRRedirectSelector selector);
    void setDidFinishSelector(WRRequestSelector selector);
    void setDidFailSelector(WRRequestSelector selector);
    void setDidReceiveDataSelector(WRDataSelector selector);

    // Blocks; each is released on the main thread.
    void setStartedBlock(Block block);
    void setHeadersReceivedBlock(HeadersBlock block);
    void setCompletionBlock(Block block);
    void setFailedBlock(Block block);
    void setBytesReceivedBlock(SizeBlock block);
    void setBytesSentBlock(SizeBlock block);
    void setDownloadSizeIncrementedBlock(AmountBlock block);
    void setUploadSizeIncrementedBlock(AmountBlock block);
    void setDataReceivedBlock(DataBlock block);
    void setAuthenticationNeededBlock(Block block);
    void setProxyAuthenticationNeededBlock(Block block);
    void setRequestRedirectedBlock(Block block);

    // ---- response and state ------------------------------------------------------------
    [[nodiscard]] int responseStatusCode() const;
    [[nodiscard]] std::string responseStatusMessage() const;
    [[nodiscard]] std::optional<WRHeaders> responseHeaders() const;
    [[nodiscard]] std::vector<WRCookie> responseCookies() const;
    [[nodiscard]] std::optional<Bytes> rawResponseData() const;
    [[nodiscard]] WRStringEncoding responseEncoding() const;
    [[nodiscard]] unsigned long long contentLength() const;
    [[nodiscard]] unsigned long long partialDownloadSize() const;
    [[nodiscard]] unsigned long long totalBytesRead() const;
    [[nodiscard]] unsigned long long totalBytesSent() const;
    [[nodiscard]] std::optional<WRError> error() const;
    [[nodiscard]] bool complete() const;
    [[nodiscard]] bool downloadComplete() const;
    [[nodiscard]] bool inProgress() const;
    [[nodiscard]] bool isSynchronous() const;
    [[nodiscard]] bool needsRedirect() const;
    [[nodiscard]] int redirectCount() const;
    [[nodiscard]] int authenticationNeeded() const;
    [[nodiscard]] int authenticationRetryCount() const;
    [[nodiscard]] int proxyAuthenticationRetryCount() const;
    [[nodiscard]] std::string authenticationScheme() const;
    void setAuthenticationScheme(const std::string& scheme);
    [[nodiscard]] std::string authenticationRealm() const;
    [[nodiscard]] std::string proxyAuthenticationScheme() const;
    [[nodiscard]] std::string proxyAuthenticationRealm() const;
    [[nodiscard]] std::shared_ptr<const WRCredentials> requestCredentials() const;
    [[nodiscard]] std::shared_ptr<const WRCredentials> proxyCredentials() const;
    [[nodiscard]] int retryCount() const;
    [[nodiscard]] bool didUseCachedResponse() const;
    [[nodiscard]] bool connectionCanBeReused() const;
    [[nodiscard]] bool isPACFileRequest() const;
    [[nodiscard]] std::shared_ptr<WRHTTPRequest> mainRequest() const;

protected:
    explicit WRHTTPRequest(const QUrl& url);

    // Copies this request's settings into a new request of the same class.
    virtual void copySettingsInto(WRHTTPRequest& copy) const;
    [[nodiscard]] virtual std::shared_ptr<WRHTTPRequest> makeEmptyCopy() const;

    // Ends the request with the error (the failed callback goes to whoever is still set).
    void failWithError(const WRError& error);

    // The request's state lock (recursive).
    std::recursive_mutex& cancelledLock() const { return cancelledLock_; }

private:
    friend class WRRequestEvents;

    template <class T>
    T locked(const T& field) const {
        const std::lock_guard lock(cancelledLock_);
        return field;
    }
    // Calls the block in the field with the arguments on the main thread, where it is read
    // again; nothing is posted while the request has none.
    template <class Block, class... Args>
    void performBlock(Block WRHTTPRequest::*field, Args... args) {
        {
            const std::lock_guard lock(cancelledLock_);
            if (!(this->*field)) {
                return;
            }
        }
        performOnMainThread([me = self(), field, args...] {
            if (const Block block = me->locked((*me).*field)) {
                block(args...);
            }
        });
    }
    [[nodiscard]] std::shared_ptr<WRHTTPRequest> self();
    [[nodiscard]] std::shared_ptr<WRHTTPRequest> lockedMainRequest() const;
    [[nodiscard]] bool isHEADForOtherRequest() const { return !mainRequest_.expired(); }

    // Runs fn on the thread that serves this request: the request thread, or the caller's
    // thread for a synchronous request. `doing` names the work for the report of an exception
    // that fn lets out, which fails the request (runFailingOnException).
    void performOnRequestThread(const char* doing, std::function<void()> fn);

    // The top of every piece of the request's work on its thread: an exception that the
    // library underneath lets out is reported once and fails this request with code 10,
    // instead of leaving the thread (which would end the process).
    template <class Work>
    void runFailingOnException(const char* doing, Work&& work) noexcept {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            failForException(doing);
        }
    }
    // Inside a catch handler: reports the exception in flight and fails the request with it,
    // unless the request has already ended.
    void failForException(const char* doing) noexcept;

    // Lifecycle (WRHTTPRequest.cpp).
    void main();
    void startRequest();
    void markAsFinished();
    void performCancel();
    void cancelLoad();
    void reportFinished();
    void reportFailure();
    void requestStarted();
    void requestRedirected();
    void requestReceivedResponseHeaders(const WRHeaders& headers);
    void passOnReceivedData(const Bytes& data);
    void checkRequestStatus();
    void releaseBlocksOnMainThread();
    void handleNetworkEvent(WRReadStream::Event event);

    // Connection (WRHTTPRequestConnection.cpp).
    bool configureProxies();
    void fetchPACFile();
    void runPACScript(const std::string& script);
    void finishedDownloadingPACFile(WRHTTPRequest& pacRequest);
    void scheduleReadStream();
    void unscheduleReadStream();
    void destroyReadStream();
    bool retryUsingNewConnection();
    void handleStreamError();
    void choosePersistentConnection();
    std::shared_ptr<WRInputStream> makeBodyStream();

    // Response (WRHTTPRequestResponse.cpp).
    void readResponseHeaders();
    void parseStringEncodingFromHeaders();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void handleBytesAvailable();
    void handleStreamComplete();
    void useDataFromCache();
    void updatePartialDownloadSize();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    bool openDownloadStreams();
    // Keeps the bytes in memory; false (the request has failed) past the limit.
    bool keepInMemory(std::span<const std::uint8_t> bytes);
    void readConnectionReuse(const WRHTTPResponseMessage& message);

    // Authentication (WRHTTPRequestAuthentication.cpp).
    void applyAuthorizationHeader();
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();
    bool applyCredentials(const std::shared_ptr<const WRCredentials>& credentials);
    bool applyProxyCredentials(const std::shared_ptr<const WRCredentials>& credentials);
    std::shared_ptr<const WRCredentials> findCredentials();
    std::shared_ptr<const WRCredentials> findProxyCredentials();
    std::optional<WRSessionCredentialRecord> findSessionAuthenticationCredentials();
    std::optional<WRSessionCredentialRecord> findSessionProxyAuthenticationCredentials();
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    void rememberBasicCredentials();
    void continueAfterCredentials();

    // Building (WRHTTPRequestBuilding.cpp).
    void closePostBodyWriteStream();
    // A new path in the request's private staging folder (made on first use).
    std::string stagedFilePath();
    // Lets the staging folder go (removed once empty) when no path of the request is in it.
    void releaseStagingFolder();
    // Whether the path is in the staging folder and no copy of the request shares it.
    [[nodiscard]] bool ownsStagedFile(const std::string& path) const;

    // ---- state -------------------------------------------------------------------------
    mutable std::recursive_mutex cancelledLock_;
    WRRunLoop* runLoop_ = nullptr;

    QUrl url_;
    QUrl originalURL_;
    QUrl redirectURL_;
    std::string requestMethod_ = "GET";
    WRHeaders requestHeaders_;
    std::vector<WRCookie> requestCookies_;
    std::optional<Bytes> postBody_;
    std::optional<Bytes> compressedPostBody_;
    std::string postBodyFilePath_;
    std::string compressedPostBodyFilePath_;
    std::FILE* postBodyWriteStream_ = nullptr;
    std::shared_ptr<WRInputStream> postBodyReadStream_;
    bool shouldStreamPostDataFromDisk_ = false;
    bool didCreateTemporaryPostDataFile_ = false;
    unsigned long long postLength_ = 0;
    bool haveBuiltPostBody_ = false;
    bool haveBuiltRequestHeaders_ = false;
    bool shouldCompressRequestBody_ = false;
    std::optional<std::string> userAgentString_;
    bool useHTTPVersionOne_ = false;
    bool allowCompressedResponse_ = true;
    bool shouldWaitToInflateCompressedResponses_ = true;
    bool useCookiePersistence_ = true;
    bool useSessionPersistence_ = true;
    bool useKeychainPersistence_ = false;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::optional<std::string> domain_;
    std::optional<std::string> proxyUsername_;
    std::optional<std::string> proxyPassword_;
    std::optional<std::string> proxyDomain_;
    bool shouldPresentCredentialsBeforeChallenge_ = true;
    bool shouldPresentAuthenticationDialog_ = false;
    bool shouldPresentProxyAuthenticationDialog_ = true;
    std::string proxyHost_;
    int proxyPort_ = 0;
    std::string proxyType_;
    QUrl PACurl_;
    bool validatesSecureCertificate_ = true;
    std::optional<WRClientIdentity> clientCertificateIdentity_;
    std::vector<std::string> clientCertificates_;
    bool shouldRedirect_ = true;
    bool shouldUseRFC2616RedirectBehaviour_ = false;
    double timeOutSeconds_ = 10.0;
    int numberOfTimesToRetryOnTimeout_ = 0;
    bool shouldAttemptPersistentConnection_ = true;
    double persistentConnectionTimeoutSeconds_ = 60.0;
    std::string downloadDestinationPath_;
    std::string temporaryFileDownloadPath_;
    std::string temporaryUncompressedDataDownloadPath_;
    bool allowResumeForFileDownloads_ = false;
    WRStringEncoding defaultResponseEncoding_ = kWRISOLatin1Encoding;
    WRCacheDelegate* downloadCache_ = nullptr;
    int cachePolicy_ = 0;
    int cacheStoragePolicy_ = 0;
    double secondsToCache_ = 0;
    WRResponseLimits responseLimits_;
    bool showAccurateProgress_ = true;
    bool shouldResetDownloadProgress_ = true;
    bool shouldResetUploadProgress_ = true;
    unsigned long long uploadBufferSize_ = 0;
    std::any userInfo_;
    long long tag_ = 0;

    WRObject* delegate_ = nullptr;
    std::shared_ptr<WRObject> queue_;
    WRObject* uploadProgressDelegate_ = nullptr;
    WRObject* downloadProgressDelegate_ = nullptr;
    WRRequestSelector didStartSelector_;
    WRHeadersSelector didReceiveResponseHeadersSelector_;
    WRRedirectSelector willRedirectSelector_;
    WRRequestSelector didFinishSelector_;
    WRRequestSelector didFailSelector_;
    WRDataSelector didReceiveDataSelector_;

    Block startedBlock_;
    HeadersBlock headersReceivedBlock_;
    Block completionBlock_;
    Block failureBlock_;
    SizeBlock bytesReceivedBlock_;
    SizeBlock bytesSentBlock_;
    AmountBlock downloadSizeIncrementedBlock_;
    AmountBlock uploadSizeIncrementedBlock_;
    DataBlock dataReceivedBlock_;
    Block authenticationNeededBlock_;
    Block proxyAuthenticationNeededBlock_;
    Block requestRedirectedBlock_;

    int responseStatusCode_ = 0;
    std::string responseStatusMessage_;
    std::optional<WRHeaders> responseHeaders_;
    std::vector<WRCookie> responseCookies_;
    std::optional<Bytes> rawResponseData_;
    WRStringEncoding responseEncoding_;
    unsigned long long contentLength_ = 0;
    unsigned long long partialDownloadSize_ = 0;
    unsigned long long totalBytesRead_ = 0;
    unsigned long long totalBytesSent_ = 0;
    unsigned long long lastBytesRead_ = 0;
    unsigned long long lastBytesSent_ = 0;
    std::optional<WRError> error_;
    bool complete_ = false;
    bool downloadComplete_ = false;
    bool inProgress_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    bool isSynchronous_ = false;
    bool needsRedirect_ = false;
    int redirectCount_ = 0;
    int authenticationNeeded_ = 0;
    int authenticationRetryCount_ = 0;
    int proxyAuthenticationRetryCount_ = 0;
    std::string authenticationScheme_;
    std::string authenticationRealm_;
    std::string proxyAuthenticationScheme_;
    std::string proxyAuthenticationRealm_;
    std::shared_ptr<const WRCredentials> requestCredentials_;
    std::shared_ptr<const WRCredentials> proxyCredentials_;
    int retryCount_ = 0;
    bool willRetryRequest_ = false;
    bool didUseCachedResponse_ = false;
    std::optional<WRDate> lastActivityTime_;
    std::optional<WRRunLoop::TimerId> statusTimer_;
    std::shared_ptr<WRReadStream> readStream_;
    bool readStreamIsScheduled_ = false;
    std::shared_ptr<WRConnectionRecord> connectionInfo_;
    std::optional<std::uint32_t> requestID_;
    bool connectionCanBeReused_ = false;
    std::weak_ptr<WRHTTPRequest> mainRequest_;
    std::unique_ptr<WRDataDecompressor> dataDecompressor_;
    bool isPACFileRequest_ = false;
    std::shared_ptr<WRHTTPRequest> PACFileRequest_;
    std::optional<Bytes> PACFileData_;
    std::FILE* fileDownloadOutputStream_ = nullptr;
    std::FILE* inflatedFileDownloadOutputStream_ = nullptr;
    bool updatedProgress_ = false;

    // The request message and the authentications made from challenges.
    std::optional<WRHTTPMessage> request_;
    std::shared_ptr<WRAuthentication> requestAuthentication_;
    std::shared_ptr<WRAuthentication> proxyAuthentication_;
    // Where the request's own temporary files live, private to the user.
    std::shared_ptr<WRStagingFolder> staging_;
    // A redirect left the URL's origin: credentials given for the first one stay behind.
    bool leftOriginalOrigin_ = false;
    // The proxy step has asked about this response already (bounds refused proxy logins).
    bool askedForProxyCredentialsAfterRefusal_ = false;
};

} // namespace webrequests
