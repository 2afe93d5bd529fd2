// Reading the response: headers, redirects, the body into memory, a file or the delegate,
// gzip bodies, the end of the stream, and answers from the download cache.

#include "support/webrequests/WRHTTPRequest.h"

#include "support/webrequests/WRBandwidthThrottle.h"
#include "support/webrequests/WRCookieStore.h"
#include "support/webrequests/WRSessionCookies.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace webrequests {
namespace {

// Memory reserved ahead for a body of announced length; beyond it the buffer grows as bytes
// arrive, so that a length the server merely claims costs nothing.
constexpr unsigned long long kMaximumReservation = 128ULL * 1024 * 1024;

// The request headers that the library itself writes and that tell nothing of the caller or
// of the first origin: the only ones a redirect to another origin keeps. The caller's own
// headers (credentials, keys, validators of the first address) stay with their origin.
constexpr std::array<const char*, 6> kHeadersKeptAcrossOrigins = {
    "User-Agent", "Accept-Encoding", "Content-Encoding", "Content-Length", "Content-Type", "Range"};

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QStringLiteral("https") ? 443 : 80) ==
               b.port(b.scheme() == QStringLiteral("https") ? 443 : 80);
}

// The decimal number after the marker in the text, or none.
std::optional<long long> numberAfter(std::string_view text, std::string_view marker,
                                     std::size_t from = 0) {
    const std::size_t at = text.find(marker, from);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // strtoll() needs a terminating NUL, which a view into a longer text does not promise, hence
    // the copy.
    const std::string rest(text.substr(at + marker.size()));
    char* end = nullptr;
    const long long value = std::strtoll(rest.c_str(), &end, 10);
    // No digits were read: "timeout=abc" gives none rather than 0, while "timeout=15, max=100"
    // gives 15, as reading stops at the comma.
    if (end == rest.c_str()) {
        return std::nullopt;
    }
    return value;
}

// The failure is passed in as a number, since building the description could overwrite errno. It
// travels along as the underlying error, so that the paths and the system's reason both reach the
// caller.
WRError moveError(const std::string& from, const std::string& to, int failure) {
    return WRHTTPUtilities::requestError(kWRFileManagementError,
                                         "Failed to move file from '" + from + "' to '" + to + "'",
                                         std::make_shared<const WRError>(posixError(failure)));
}

} // namespace

// Runs when the first body bytes arrive or, for a response without a body, at the end of the
// stream; both callers first check that responseHeaders_ is still unset. They already hold
// cancelledLock_, which therefore has to be recursive.
void WRHTTPRequest::readResponseHeaders() {
    // Keeps the request alive while the calls below run. It is declared before the lock, so the
    // lock is released before this reference goes.
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    authenticationNeeded_ = 0;
    if (!readStream_ || !readStream_->responseHeader()) {
        return;
    }
    const WRHTTPResponseMessage message = *readStream_->responseHeader();
    responseHeaders_ = message.headers;
    responseStatusCode_ = message.statusCode;
    responseStatusMessage_ = message.statusLine;

    // The expiry is renewed while the request still holds the headers of this answer;
    // useDataFromCache() replaces them with the stored ones. It also finishes the request or
    // follows a stored redirect, so nothing below may run afterwards.
    if (downloadCache_ != nullptr && downloadCache_->canUseCachedDataForRequest(*this)) {
        downloadCache_->updateExpiryForRequest(*this, secondsToCache_);
        useDataFromCache();
        return;
    }
    // 1 stands for the server and 2 for a proxy. While the value is not 0, handleStreamComplete()
    // keeps the read stream and the temporary upload file and does not finish the request.
    if (responseStatusCode_ == 401) {
        authenticationNeeded_ = 1;
    } else if (responseStatusCode_ == 407) {
        authenticationNeeded_ = 2;
    } else if (!requestAuthentication_) {
        rememberBasicCredentials();
    }
    parseStringEncodingFromHeaders();

    // Cookies are taken before the redirect check and for url_, the address that sent them. With
    // persistence on, a cookie set by a redirecting answer is thus stored before the next request
    // goes out.
    responseCookies_ = WRCookie::cookiesWithResponseHeaders(*responseHeaders_, url_);
    if (useCookiePersistence_ && !responseCookies_.empty()) {
        WRCookieStore::shared().setCookies(responseCookies_, url_);
        for (const WRCookie& cookie : responseCookies_) {
            WRSessionCookies::addSessionCookie(cookie);
        }
    }

    // willRedirect() does more than answer: when true, it has already prepared the next request.
    // The length of a redirecting answer is left out of the progress, because its body is not what
    // the caller asked for.
    if (!willRedirect()) {
        const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest();
        WRHTTPRequest& target = owner ? *owner : *this;
        // With an owner, this request's lock is held first and the owner's second; other code that
        // takes both must keep that order. Without an owner, it is the same lock taken again.
        const std::lock_guard targetLock(target.cancelledLock_);
        // The flags are this request's own: a HEAD request made for another one reports
        // the size that it learned to that one.
        const bool accurateAndReset = showAccurateProgress_ && shouldResetDownloadProgress_;
        if (const std::optional<std::string> length = responseHeaders_->value("Content-Length")) {
            // C's base prefixes: "0x" reads hexadecimal, a leading "0" octal.
            const unsigned long long value = std::strtoull(length->c_str(), nullptr, 0);
            if (owner && allowCompressedResponse_ && value == 20 && accurateAndReset) {
                // The length of an empty gzip body: the real size is not known.
                target.showAccurateProgress_ = false;
                target.incrementDownloadSizeBy(1);
            } else {
                target.contentLength_ = value;
                if (accurateAndReset) {
                    // For a resumed download the server announces just the remainder. With 600
                    // bytes on disk and 400 announced, the size grows by the full 1000.
                    target.incrementDownloadSizeBy(static_cast<long long>(
                        target.contentLength_ + target.partialDownloadSize_));
                }
            }
        } else if (accurateAndReset) {
            target.showAccurateProgress_ = false;
            target.incrementDownloadSizeBy(1);
        }
        // A HEAD answer may announce a length but carries no body, so nothing is reserved for it.
        // An announced 10 GB reserves 128 MiB at most, or less where the in-memory limit is lower.
        if (!owner && downloadDestinationPath_.empty() && rawResponseData_ &&
            requestMethod_ != "HEAD") {
            rawResponseData_->reserve(static_cast<std::size_t>(
                std::min({contentLength_, kMaximumReservation,
                          static_cast<unsigned long long>(responseLimits_.bodyInMemory)})));
        }
    }
    // Done for redirecting answers too, since reuse depends on the connection and not on what the
    // answer says. The notification comes last, when status, cookies, lengths and reuse are all
    // settled.
    readConnectionReuse(message);
    requestReceivedResponseHeaders(*responseHeaders_);
}

// Decides whether the connection may serve another request. HTTP/1.0 has to ask for it with
// "keep-alive", later versions allow it unless they say "close". When no rule here grants it,
// connectionCanBeReused_ stays as it was, and handleStreamComplete() acts on that flag.
void WRHTTPRequest::readConnectionReuse(const WRHTTPResponseMessage& message) {
    if (!shouldAttemptPersistentConnection_) {
        return;
    }
    const std::string connection =
        wrLowercase(message.headers.value("Connection").value_or(std::string()));
    if ((message.httpVersion != "HTTP/1.0" || connection == "keep-alive") &&
        connection != "close") {
        const std::optional<std::string> keepAlive = message.headers.value("Keep-Alive");
        if (!keepAlive) {
            connectionCanBeReused_ = true;
            return;
        }
        const std::string lower = wrLowercase(*keepAlive);
        const std::optional<long long> timeout = numberAfter(lower, "timeout=");
        const std::size_t timeoutAt = lower.find("timeout=");
        const std::optional<long long> maximum =
            numberAfter(lower, "max=", timeoutAt == std::string::npos ? 0 : timeoutAt);
        // With few exchanges left the connection is not worth keeping. "timeout=15, max=100"
        // allows reuse for 15 seconds, while "timeout=15, max=5" does not grant it. A max without
        // a timeout gives 0 seconds, so the connection expires as soon as it is returned.
        if (maximum && *maximum >= 6) {
            connectionCanBeReused_ = true;
            persistentConnectionTimeoutSeconds_ = static_cast<double>(timeout.value_or(0));
        }
    }
}

void WRHTTPRequest::parseStringEncodingFromHeaders() {
    // Starts empty, and parseMimeType() leaves it so when the header is absent, names no charset
    // or names an unknown one. Each of these cases falls back to the default encoding.
    WRStringEncoding encoding;
    std::string mimeType;
    WRHTTPUtilities::parseMimeType(&mimeType, &encoding,
                                   responseHeaders_ ? responseHeaders_->value("Content-Type")
                                                    : std::nullopt);
    responseEncoding_ = encoding.empty() ? defaultResponseEncoding_ : encoding;
}

// Tells whether the answer is a redirect to follow and, if so, prepares the next request without
// sending it: method, headers, redirectURL_ and needsRedirect_. A redirect status without a
// Location header, or a status outside the four listed, counts as a final answer.
bool WRHTTPRequest::willRedirect() {
    if (!shouldRedirect_ || !responseHeaders_) {
        return false;
    }
    const std::optional<std::string> location = responseHeaders_->value("Location");
    const int code = responseStatusCode_;
    if (!location || (code != 301 && code != 302 && code != 303 && code != 307)) {
        return false;
    }
    requestRedirected();
    // A 307 repeats the request with its method and body. A 303 turns into a GET without a body,
    // and so do 301 and 302 unless the RFC 2616 behaviour is asked for, in which case they are
    // repeated as well.
    if (code == 307) {
        applyCookieHeader();
    } else if (code == 303 || !shouldUseRFC2616RedirectBehaviour_) {
        requestMethod_ = "GET";
        postBody_.reset();
        compressedPostBody_.reset();
        postLength_ = 0;
        // Headers that described the dropped body, such as its type, must not go out with the GET.
        // Two of them survive, and clearing haveBuiltRequestHeaders_ lets the others be built
        // afresh.
        WRHeaders kept;
        for (const char* name : {"User-Agent", "Accept"}) {
            if (const std::optional<std::string> value = requestHeaders_.value(name)) {
                kept.set(name, *value);
            }
        }
        requestHeaders_ = kept;
        haveBuiltRequestHeaders_ = false;
    } else {
        applyCookieHeader();
    }
    const QUrl relative(QString::fromUtf8(location->data(), qsizetype(location->size())));
    redirectURL_ = url_.resolved(relative).adjusted(QUrl::NormalizePathSegments);
    needsRedirect_ = true;
    requestCookies_.clear();
    return true;
}

// Returns true when the redirect must not be followed by the caller right away, because the
// delegate or the queue decides. The request then waits until redirectToURL() is called; on false,
// the caller goes on with performRedirect().
bool WRHTTPRequest::willAskDelegateToConfirmRedirect() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    QUrl target;
    {
        const std::lock_guard lock(cancelledLock_);
        const bool delegateTakes = willRedirectSelector_.respondsTo(delegate_);
        const bool queueTakes =
            queue_ && WRSelectors::requestWillRedirectToURL().respondsTo(queue_.get());
        if (!delegateTakes && !queueTakes) {
            return false;
        }
        // The target moves out of redirectURL_, which stays empty until redirectToURL() fills it
        // with the address decided on.
        target = redirectURL_;
        redirectURL_ = QUrl();
        // True without asking anybody: a failed request, or a HEAD request made for another one,
        // has nothing to confirm, and the caller must not follow the redirect either.
        if (error_ || isHEADForOtherRequest()) {
            return true;
        }
    }
    // The target is captured by value, since redirectURL_ is already empty by then. Holding me
    // keeps the request alive until the main thread gets to the call.
    performOnMainThread([me, target] {
        me->locked(me->willRedirectSelector_).perform(me->delegate(), *me, target);
        if (const std::shared_ptr<WRObject> q = me->queue()) {
            WRSelectors::requestWillRedirectToURL().perform(q.get(), *me, target);
        }
    });
    return true;
}

// Carries the answer of whoever was asked about the redirect, so the address may differ from the
// one proposed. It stores the address under the lock and leaves the actual work to the request
// thread.
void WRHTTPRequest::redirectToURL(const QUrl& url) {
    {
        const std::lock_guard lock(cancelledLock_);
        redirectURL_ = url;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    performOnRequestThread("redirecting", [me] { me->performRedirect(); });
}

// Points the request at redirectURL_ and starts it again through main(). A request cancelled or
// failed while the delegate was deciding stops here.
void WRHTTPRequest::performRedirect() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    if (cancelled_ || error_) {
        return;
    }
    const QUrl target = redirectURL_;
    // Has to be settled before setURL() below, as url_ is still the address being left.
    const bool leavesOrigin = !sameOrigin(target, url_);
    if (leavesOrigin) {
        // Credentials and whatever else the caller meant for one server never travel on to
        // another.
        WRHeaders kept;
        for (const char* name : kHeadersKeptAcrossOrigins) {
            if (const std::optional<std::string> value = requestHeaders_.value(name)) {
                kept.set(name, *value);
            }
        }
        requestHeaders_ = kept;
        leftOriginalOrigin_ = true;
    }
    setURL(target);
    if (leavesOrigin && haveBuiltRequestHeaders_) {
        // Headers kept across the redirect: the new server gets the cookies stored for it,
        // and only those (headers built again get them anyway).
        applyCookieHeader();
    }
    complete_ = true;
    needsRedirect_ = false;
    ++redirectCount_;
    // The count was raised just above, so five redirects are followed and the sixth fails the
    // request, which also ends endless loops.
    if (redirectCount_ < 6) {
        main();
    } else {
        failWithError(WRHTTPUtilities::requestError(
            kWRTooMuchRedirectionErrorType,
            "The request failed because it redirected too many times"));
        complete_ = true;
    }
}

// Opens the staging files for a body that goes to disk. It appends when an earlier partial file
// exists, this request sent a Range header and the server confirmed it with Content-Range;
// otherwise writing starts from the beginning. On false the request has already been failed.
bool WRHTTPRequest::openDownloadStreams() {
    bool append = false;
    if (temporaryFileDownloadPath_.empty()) {
        temporaryFileDownloadPath_ = stagedFilePath();
    } else if (allowResumeForFileDownloads_ && request_ && request_->headers.contains("Range")) {
        if (responseHeaders_ && responseHeaders_->contains("Content-Range")) {
            append = true;
        } else {
            // The server sent the whole body: start the file again.
            incrementDownloadSizeBy(-static_cast<long long>(partialDownloadSize_));
            // Cleared only after it was subtracted above. If 600 kept bytes had been added to a
            // full length of 1000, the size drops from 1600 back to 1000.
            partialDownloadSize_ = 0;
        }
    }
    fileDownloadOutputStream_ =
        WRStagingFolder::openPrivateFile(temporaryFileDownloadPath_, append);
    if (fileDownloadOutputStream_ == nullptr) {
        // Saved at once, since the string and error building that follows may change errno.
        const int failure = errno;
        failWithError(WRHTTPUtilities::requestError(
            kWRFileManagementError,
            "Failed to create file at path '" + temporaryFileDownloadPath_ + "'",
            std::make_shared<const WRError>(posixError(failure))));
        return false;
    }
    // When inflating on the fly, the body is written twice: as received, and inflated into this
    // second file, which handleStreamComplete() moves to the destination.
    if (isResponseCompressed() && !shouldWaitToInflateCompressedResponses_) {
        if (temporaryUncompressedDataDownloadPath_.empty()) {
            temporaryUncompressedDataDownloadPath_ = stagedFilePath();
        }
        inflatedFileDownloadOutputStream_ =
            WRStagingFolder::openPrivateFile(temporaryUncompressedDataDownloadPath_, append);
        if (inflatedFileDownloadOutputStream_ == nullptr) {
            const int failure = errno;
            failWithError(WRHTTPUtilities::requestError(
                kWRFileManagementError,
                "Failed to create file at path '" + temporaryUncompressedDataDownloadPath_ + "'",
                std::make_shared<const WRError>(posixError(failure))));
            return false;
        }
    }
    return true;
}

// Does one read at most per call. The bytes count towards the totals and then go one way: to the
// block or delegate, into memory, or into the staging files.
void WRHTTPRequest::handleBytesAvailable() {
    const std::lock_guard lock(cancelledLock_);
    if (!responseHeaders_) {
        readResponseHeaders();
    }
    // Checked after the headers, because reading them can answer the request from the cache, which
    // completes it and destroys the stream.
    if (complete_ || !readStream_ || !readStream_->hasBytesAvailable()) {
        return;
    }
    // The read size follows the announced length: 16 KiB up to a length of 64 KiB, 64 KiB up to
    // 256 KiB, and 256 KiB beyond. A length of 100000 reads 65536 at a time; an unknown length is
    // 0 and takes the smallest size.
    unsigned long size = 262144;
    if (contentLength_ <= 65536) {
        size = 16384;
    } else if (contentLength_ <= 262144) {
        size = 65536;
    }
    if (WRHTTPRequest::isBandwidthThrottled()) {
        size = WRBandwidthThrottle::shared().maxReadLength(size);
    }
    const std::span<const std::uint8_t> bytes = readStream_->read(size);
    if (bytes.empty()) {
        return;
    }
    // Stays unset for a body that is not compressed or is to be kept as it came; the code below
    // then uses the raw bytes.
    std::optional<Bytes> inflated;
    if (isResponseCompressed() && !shouldWaitToInflateCompressedResponses_) {
        if (!dataDecompressor_) {
            dataDecompressor_ = WRDataDecompressor::decompressor();
            // A few compressed bytes can inflate to very many. The bound applies when the result
            // gathers in memory; a delegate, a block or a file takes it piece by piece.
            const bool toMemory = downloadDestinationPath_.empty() && !dataReceivedBlock_ &&
                                  !didReceiveDataSelector_.respondsTo(delegate_);
            if (toMemory) {
                dataDecompressor_->setMaximumOutputSize(responseLimits_.inflatedBody);
            }
        }
        WRError failure;
        inflated = dataDecompressor_->uncompressBytes(bytes.data(), bytes.size(), &failure);
        if (!inflated && !failure.domain.empty()) {
            failWithError(failure);
            return;
        }
        // No result and no error means that this piece yielded no output yet, as with part of a
        // gzip header. It counts as empty, so that the raw bytes are not passed on in its place.
        if (!inflated) {
            inflated = Bytes();
        }
    }
    // Counts the bytes as they came over the network, not the inflated ones, so that the total
    // compares with Content-Length.
    totalBytesRead_ += bytes.size();
    lastActivityTime_ = WRHTTPUtilities::now();
    WRBandwidthThrottle::shared().incrementBandwidthUsedInLastSecond(bytes.size());

    if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) {
        return; // the redirect's own body
    }
    if (dataReceivedBlock_ || didReceiveDataSelector_.respondsTo(delegate_)) {
        passOnReceivedData(inflated ? *inflated : Bytes(bytes.begin(), bytes.end()));
        return;
    }
    if (downloadDestinationPath_.empty()) {
        (void)keepInMemory(inflated ? std::span<const std::uint8_t>(*inflated) : bytes);
        return;
    }
    // Opened with the first bytes to be kept, because the choice between appending and starting
    // over needs the response headers.
    if (fileDownloadOutputStream_ == nullptr && !openDownloadStreams()) {
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), fileDownloadOutputStream_);
    if (inflated && inflatedFileDownloadOutputStream_ != nullptr) {
        std::fwrite(inflated->data(), 1, inflated->size(), inflatedFileDownloadOutputStream_);
    }
}

// Appends to the body in memory, or fails the request and returns false when the limit would be
// passed. A body of exactly the limit is still accepted.
bool WRHTTPRequest::keepInMemory(std::span<const std::uint8_t> bytes) {
    if (!rawResponseData_) {
        rawResponseData_ = Bytes();
    }
    const std::uint64_t limit = responseLimits_.bodyInMemory;
    // Written as a subtraction so that no sum can overflow. With a limit of 100 and 90 bytes held,
    // 10 more fit and 11 do not. The first test keeps the subtraction from wrapping below zero.
    if (rawResponseData_->size() > limit || bytes.size() > limit - rawResponseData_->size()) {
        failWithError(WRHTTPUtilities::requestError(kWRConnectionFailureErrorType,
                                                    "The response is larger than the " +
                                                        std::to_string(limit) +
                                                        " bytes a request keeps in memory"));
        return false;
    }
    rawResponseData_->insert(rawResponseData_->end(), bytes.begin(), bytes.end());
    return true;
}

// Ends one exchange: settles the counters, closes and moves the files, fills the cache, gives the
// connection back and, last, reports the outcome. When a redirect or authentication is pending,
// the exchange is wound up but the request is not finished.
void WRHTTPRequest::handleStreamComplete() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    if (statusTimer_ && runLoop_ != nullptr) {
        runLoop_->cancelTimer(*statusTimer_);
        statusTimer_.reset();
    }
    downloadComplete_ = true;
    // A response without a body never reached handleBytesAvailable() with data, so its headers are
    // read here.
    if (!responseHeaders_) {
        readResponseHeaders();
        if (didUseCachedResponse_) {
            return; // answered from the cache already
        }
    }
    lastBytesSent_ = totalBytesSent_;
    if (readStream_) {
        // Taken while the stream still exists; it is destroyed further down.
        totalBytesSent_ = readStream_->requestBytesWritten();
    }
    complete_ = true;
    // Without an announced length, what arrived is the length. This must precede the progress
    // update, which would otherwise see a size of 0.
    if (contentLength_ == 0) {
        contentLength_ = totalBytesRead_;
    }
    updateProgressIndicators();
    if (postBodyReadStream_) {
        postBodyReadStream_->close();
        postBodyReadStream_.reset();
    }
    dataDecompressor_.reset();

    // While authentication is pending the body is still needed for sending the request again, so
    // its files stay.
    if (didCreateTemporaryPostDataFile_ && authenticationNeeded_ == 0) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        didCreateTemporaryPostDataFile_ = false;
    }

    // Collects a failure instead of reporting it at once, so that the connection is given back and
    // the stream destroyed before the request fails.
    std::optional<WRError> fileError;
    // A gzip body kept as it came is inflated only when asked for: whether it stays within
    // its bound is known now, so that such a body fails the request itself.
    if (downloadDestinationPath_.empty() && rawResponseData_ && isResponseCompressed() &&
        shouldWaitToInflateCompressedResponses_ && !needsRedirect_ &&
        !WRDataDecompressor::inflatesWithin(*rawResponseData_, responseLimits_.inflatedBody)) {
        fileError = WRDataDecompressor::outputLimitError(responseLimits_.inflatedBody);
    }
    if (!temporaryFileDownloadPath_.empty()) {
        // Closing writes out what is still buffered, so it has to come before the files are
        // inflated or moved.
        if (fileDownloadOutputStream_ != nullptr) {
            std::fclose(fileDownloadOutputStream_);
            fileDownloadOutputStream_ = nullptr;
        }
        if (inflatedFileDownloadOutputStream_ != nullptr) {
            std::fclose(inflatedFileDownloadOutputStream_);
            inflatedFileDownloadOutputStream_ = nullptr;
        }
        if (!(shouldRedirect_ && needsRedirect_ && allowResumeForFileDownloads_)) {
            // The body reaches its destination in one of three ways: inflated from the raw file
            // now, moved from the file inflated on the fly, or moved as received. In the
            // compressed cases the raw file is then deleted.
            if (isResponseCompressed()) {
                if (shouldWaitToInflateCompressedResponses_) {
                    WRError failure;
                    if (!WRDataDecompressor::uncompressDataFromFile(
                            temporaryFileDownloadPath_, downloadDestinationPath_, &failure)) {
                        fileError = failure;
                    }
                } else {
                    if (std::rename(temporaryUncompressedDataDownloadPath_.c_str(),
                                    downloadDestinationPath_.c_str()) != 0) {
                        fileError = moveError(temporaryUncompressedDataDownloadPath_,
                                              downloadDestinationPath_, errno);
                    }
                    temporaryUncompressedDataDownloadPath_.clear();
                }
                removeTemporaryDownloadFile();
            } else {
                WRError failure;
                // An older file at the destination is removed first; a missing one counts as
                // removed.
                if (!WRHTTPUtilities::removeFileAtPath(downloadDestinationPath_, &failure)) {
                    fileError = failure;
                } else if (std::rename(temporaryFileDownloadPath_.c_str(),
                                       downloadDestinationPath_.c_str()) != 0) {
                    fileError =
                        moveError(temporaryFileDownloadPath_, downloadDestinationPath_, errno);
                }
                temporaryFileDownloadPath_.clear();
            }
        }
    }

    // Comes after the move, so that the cache finds a file download at its destination. A failed
    // body is not stored, nor is one that came from the cache.
    if (downloadCache_ != nullptr && !didUseCachedResponse_ && !fileError) {
        downloadCache_->storeResponseForRequest(*this, secondsToCache_);
    }

    {
        // Connection records are shared through the pool, so they change under its lock. Clearing
        // the request marks the record as free, and the expiry is counted from now: with a timeout
        // of 15, it lapses in 15 seconds.
        const std::lock_guard pool(WRConnectionPool::shared().lock());
        if (!connectionCanBeReused_) {
            unscheduleReadStream();
        }
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            connectionInfo_->expires = WRHTTPUtilities::now() + persistentConnectionTimeoutSeconds_;
            // The socket is copied into the record before the stream that supplies it is destroyed
            // below.
            if (readStream_) {
                connectionInfo_->socket = readStream_->socket();
            }
            if (!connectionCanBeReused_) {
                // The server allows no further exchange on this connection: close it now and
                // let the next request on this record open a new one.
                connectionInfo_->freshConnectionNeeded = true;
                if (connectionInfo_->socket) {
                    WRCurl::shutdown(*connectionInfo_->socket);
                }
            }
        }
    }
    if (authenticationNeeded_ == 0) {
        destroyReadStream();
    }
    // With a redirect or authentication pending, more exchanges follow and the caller hears
    // nothing yet. Otherwise the outcome is reported before the request is marked as finished.
    if (!needsRedirect_ && authenticationNeeded_ == 0 && !didUseCachedResponse_) {
        if (fileError) {
            failWithError(*fileError);
        } else {
            reportFinished();
        }
        markAsFinished();
    }
}

// Answers from the download cache, without a body from the network. For a HEAD request made on
// behalf of another one, the result goes into that main request, and both end here unless a stored
// redirect is followed.
void WRHTTPRequest::useDataFromCache() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest();
    WRHTTPRequest& target = owner ? *owner : *this;
    const std::lock_guard targetLock(target.cancelledLock_);
    WRCacheDelegate* cache = downloadCache_;

    // A network answer (a 304) that sent us here ends its exchange: the connection goes back
    // to the pool.
    if (readStream_) {
        {
            const std::lock_guard pool(WRConnectionPool::shared().lock());
            if (connectionInfo_) {
                connectionInfo_->request.reset();
                connectionInfo_->expires =
                    WRHTTPUtilities::now() + persistentConnectionTimeoutSeconds_;
            }
        }
        destroyReadStream();
    }
    if (statusTimer_ && runLoop_ != nullptr) {
        runLoop_->cancelTimer(*statusTimer_);
        statusTimer_.reset();
    }

    const std::optional<WRHeaders> headers =
        cache ? cache->cachedResponseHeadersForURL(url_) : std::nullopt;
    const std::optional<std::string> dataPath =
        cache ? cache->pathToCachedResponseDataForURL(url_) : std::nullopt;
    if (headers && dataPath) {
        // The status of the stored answer was kept as an extra header among the cached ones;
        // without it the status is 0.
        target.responseStatusCode_ =
            std::atoi(headers->value(kWRCachedStatusCodeHeader).value_or("0").c_str());
        target.didUseCachedResponse_ = true;
        target.responseHeaders_ = *headers;
        // A body in memory is loaded from the cache. A file download is not copied:
        // downloadDestinationPath_ now names the cache's own file instead of the path that the
        // caller chose.
        if (target.downloadDestinationPath_.empty()) {
            target.rawResponseData_ = cache->cachedResponseDataForURL(url_);
        } else {
            target.downloadDestinationPath_ = *dataPath;
        }
        const unsigned long long length =
            std::strtoull(headers->value("Content-Length").value_or("0").c_str(), nullptr, 10);
        // Length and bytes read get the same value, so the progress update below shows the
        // download as complete.
        target.contentLength_ = length;
        target.totalBytesRead_ = length;
        target.parseStringEncodingFromHeaders();
        target.responseCookies_ = WRCookie::cookiesWithResponseHeaders(*headers, url_);
        // A stored redirect is followed like one from the network. The return leaves the request
        // unfinished, as performRedirect() or the delegate's later answer carries it on.
        if (target.willRedirect()) {
            if (!target.willAskDelegateToConfirmRedirect()) {
                target.performRedirect();
            }
            return;
        }
    }
    target.complete_ = true;
    target.downloadComplete_ = true;
    if (target.redirectCount_ == 0) {
        target.originalURL_ = target.url_;
    }
    target.updateProgressIndicators();
    target.reportFinished();
    target.markAsFinished();
    // The main request has reported the result; the helper is just marked as finished, without a
    // report of its own.
    if (owner) {
        markAsFinished();
    }
}

// Learns how many bytes of a resumable download are already on disk. Without resuming, a
// destination or a staging file, there is nothing to measure.
void WRHTTPRequest::updatePartialDownloadSize() {
    const std::lock_guard lock(cancelledLock_);
    if (!allowResumeForFileDownloads_ || downloadDestinationPath_.empty() ||
        temporaryFileDownloadPath_.empty()) {
        return;
    }
    struct stat info {};
    if (::lstat(temporaryFileDownloadPath_.c_str(), &info) != 0) {
        // No partial file yet is no failure: the download simply starts from the beginning.
        if (errno == ENOENT) {
            return;
        }
        const int failure = errno;
        failWithError(WRHTTPUtilities::requestError(
            kWRFileManagementError,
            "Failed to get attributes for file at path '" + temporaryFileDownloadPath_ + "'",
            std::make_shared<const WRError>(posixError(failure))));
        return;
    }
    partialDownloadSize_ = static_cast<unsigned long long>(info.st_size);
}

namespace {

// Deletes the file at the path, clears the path and fails the request on a failure.
template <class Fail>
bool removeAndClear(std::string& path, Fail fail) {
    if (path.empty()) {
        return true;
    }
    WRError failure;
    const bool removed = WRHTTPUtilities::removeFileAtPath(path, &failure);
    // Cleared before the failure is reported, and even when deleting failed, so that a later call
    // finds nothing left to do and returns true.
    path.clear();
    if (!removed) {
        fail(failure);
    }
    return removed;
}

} // namespace

bool WRHTTPRequest::removeTemporaryDownloadFile() {
    return removeAndClear(temporaryFileDownloadPath_,
                          [this](const WRError& e) { failWithError(e); });
}

bool WRHTTPRequest::removeTemporaryUncompressedDownloadFile() {
    return removeAndClear(temporaryUncompressedDataDownloadPath_,
                          [this](const WRError& e) { failWithError(e); });
}

bool WRHTTPRequest::removeTemporaryUploadFile() {
    return removeAndClear(postBodyFilePath_, [this](const WRError& e) { failWithError(e); });
}

bool WRHTTPRequest::removeTemporaryCompressedUploadFile() {
    return removeAndClear(compressedPostBodyFilePath_,
                          [this](const WRError& e) { failWithError(e); });
}

} // namespace webrequests
