// Connection set-up: proxies (given, from the system settings or from a PAC script), the
// pool of persistent connections, scheduling of the stream and the retry on a lost
// connection.

#include "support/webrequests/WRHTTPRequest.h"

#include "support/webrequests/WRBandwidthThrottle.h"
#include "support/webrequests/WRProxySettings.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace webrequests {
namespace {

const char* const kSSLProblem =
    "A connection failure occurred: SSL problem (Possible causes may include a "
    "bad/expired/self-signed certificate, clock set to wrong date)";

// QUrl reports -1 when the URL names no port, and that becomes 0. An address without a port (0)
// and the same one with :443 therefore don't match when pooled connections are compared.
int portOf(const QUrl& url) {
    const int port = url.port();
    return port < 0 ? 0 : port;
}

} // namespace

// True means the caller can go on and open the connection. False means it must stop: either the
// request has failed, or fetchPACFile has taken over and calls startRequest itself.
bool WRHTTPRequest::configureProxies() {
    const std::lock_guard lock(cancelledLock_);
    // A proxy already known is kept. A request that fetches a PAC file skips the search too, so
    // getting a script never depends on another script.
    if (isPACFileRequest_ || !proxyHost_.empty() || proxyPort_ != 0) {
        return true;
    }
    if (!PACurl_.isEmpty()) {
        fetchPACFile();
        return false;
    }
    const std::optional<std::vector<WRProxyEntry>> proxies = WRSystemProxies::proxiesForURL(url_);
    // No value means the lookup failed. An empty list is a valid answer and leaves the request
    // without a proxy.
    if (!proxies) {
        readStream_.reset();
        failWithError(WRHTTPUtilities::requestError(
            kWRInternalErrorWhileBuildingRequestType,
            "Unable to obtain information on proxy servers needed for request"));
        return false;
    }
    if (!proxies->empty()) {
        // Only the first entry is used; later ones aren't tried as fallbacks. An entry with a
        // configuration URL names a script to run, not a proxy.
        const WRProxyEntry& first = proxies->front();
        if (!first.autoConfigurationURL.isEmpty()) {
            PACurl_ = first.autoConfigurationURL;
            fetchPACFile();
            return false;
        }
        proxyHost_ = first.host;
        proxyPort_ = first.port;
        proxyType_ = first.type;
    }
    return true;
}

// Gets the script from a local file, by a blocking request or by a queued one. Each way ends in
// startRequest, whether or not a script was obtained, so a missing script doesn't fail the
// request. In the queued case finishedDownloadingPACFile makes that call.
void WRHTTPRequest::fetchPACFile() {
    const std::lock_guard lock(cancelledLock_);
    // PAC files are short scripts; a longer one is not read, and the request goes directly.
    const auto pacLimit = static_cast<qint64>(
        std::min<std::uint64_t>(responseLimits_.pacFile, std::numeric_limits<qint64>::max()));
    if (PACurl_.isLocalFile()) {
        QFile file(PACurl_.toLocalFile());
        if (file.open(QIODevice::ReadOnly) && file.size() <= pacLimit) {
            const QByteArray bytes = file.read(pacLimit);
            PACFileData_ = Bytes(bytes.begin(), bytes.end());
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8.decode(bytes);
            // Bytes that aren't valid UTF-8 are read again as Latin-1, which has a character for
            // each byte value: a lone 0xE9 becomes "é" instead of a replacement mark.
            if (utf8.hasError()) {
                text = QString::fromLatin1(bytes);
            }
            if (!text.isEmpty()) {
                runPACScript(text.toStdString());
            }
        }
        PACFileData_.reset();
        startRequest();
        return;
    }
    // Other schemes can't be fetched here, so the request starts without a script.
    if (!wrIsWebScheme(PACurl_.scheme())) {
        startRequest();
        return;
    }
    std::shared_ptr<WRHTTPRequest> pac = requestWithURL(PACurl_);
    {
        const std::lock_guard pacLock(pac->cancelledLock_);
        pac->isPACFileRequest_ = true;
        pac->timeOutSeconds_ = timeOutSeconds_;
        // The script limit replaces both body limits, so it also holds for a script that arrives
        // compressed and grows when inflated.
        pac->responseLimits_.bodyInMemory = responseLimits_.pacFile;
        pac->responseLimits_.inflatedBody = responseLimits_.pacFile;
    }
    if (isSynchronous_) {
        pac->startSynchronous();
        if (!pac->error()) {
            if (const std::optional<std::string> script = pac->responseString();
                script && !script->empty()) {
                runPACScript(*script);
            }
        }
        startRequest();
        return;
    }
    PACFileRequest_ = pac;
    pac->setQueuePriority(WROperation::kPriorityHigh);
    pac->setDelegate(this);
    const WRRequestSelector finished{&WRHTTPRequest::finishedDownloadingPACFile,
                                     "finishedDownloadingPACFile:"};
    // Success and failure share one handler, because both have to give back the extra queue place
    // and start the waiting request.
    pac->setDidFinishSelector(finished);
    pac->setDidFailSelector(finished);
    {
        // The waiting request holds one place of the queue; the PAC request gets another.
        const std::lock_guard pool(WRConnectionPool::shared().lock());
        // Reading and writing the count under the pool lock keeps two requests from losing each
        // other's change. With a limit of 1 the waiting request would fill the queue; at 2 the
        // script request can run.
        sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() +
                                                     1);
    }
    pac->startAsynchronous();
}

// Ends the wait begun in fetchPACFile. An error or an empty script leaves the proxy fields as they
// were, and the request starts anyway.
void WRHTTPRequest::finishedDownloadingPACFile(WRHTTPRequest& pacRequest) {
    // Holds a reference to this request until the function returns, whatever the calls below
    // release.
    const std::shared_ptr<WRHTTPRequest> me = self();
    const std::lock_guard lock(cancelledLock_);
    if (!pacRequest.error()) {
        if (const std::optional<std::string> script = pacRequest.responseString();
            script && !script->empty()) {
            runPACScript(*script);
        }
    }
    {
        const std::lock_guard pool(WRConnectionPool::shared().lock());
        // Takes back the place added in fetchPACFile. It must happen exactly once per queued
        // script request, or the limit drifts.
        sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() -
                                                     1);
    }
    PACFileRequest_.reset();
    startRequest();
}

// Evaluates the script for this request's URL and takes the first proxy it returns. With no result
// the proxy fields stay unchanged.
void WRHTTPRequest::runPACScript(const std::string& script) {
    const std::lock_guard lock(cancelledLock_);
    if (script.empty()) {
        return;
    }
    const std::optional<std::vector<WRProxyEntry>> proxies =
        WRPACScript::proxiesForURL(script, url_);
    if (proxies && !proxies->empty()) {
        const WRProxyEntry& first = proxies->front();
        proxyHost_ = first.host;
        proxyPort_ = first.port;
        proxyType_ = first.type;
    }
}

// Picks a pool record in three steps: the one already held, then an idle one for the same host,
// scheme and port, then a new one. readStream_ must exist, since it is told the outcome.
void WRHTTPRequest::choosePersistentConnection() {
    // The connections lock is held by the caller.
    WRConnectionPool& pool = WRConnectionPool::shared();
    const WRDate now = WRHTTPUtilities::now();
    pool.expirePersistentConnections(now);
    const std::string host = url_.host().toStdString();
    const std::string scheme = wrLowercase(url_.scheme().toStdString());
    const int port = portOf(url_);
    // Without a host and scheme there is nothing to match records by, so the request gets its own
    // connection.
    if (host.empty() || scheme.empty()) {
        connectionInfo_.reset();
        shouldAttemptPersistentConnection_ = false;
    }
    if (!shouldAttemptPersistentConnection_) {
        // A connection of its own, closed after the exchange.
        connectionInfo_.reset();
        readStream_->setReusesConnection(false);
        readStream_->setForbidsReuse(true);
        return;
    }
    if (connectionInfo_) {
        // The held record is dropped if the target has changed, if it has expired or if another
        // request has claimed it. Only an expired one is also removed from the pool.
        const bool same = connectionInfo_->host == host && connectionInfo_->scheme == scheme &&
                          connectionInfo_->port == port;
        if (!same) {
            connectionInfo_.reset();
        } else if (connectionInfo_->expires && *connectionInfo_->expires < now) {
            pool.removeRecord(connectionInfo_);
            connectionInfo_.reset();
        } else if (connectionInfo_->request && connectionInfo_->request != requestID_) {
            connectionInfo_.reset();
        }
    }
    if (!connectionInfo_) {
        for (const std::shared_ptr<WRConnectionRecord>& record : pool.records()) {
            if (!record->request && record->host == host && record->scheme == scheme &&
                record->port == port) {
                connectionInfo_ = record; // the last one in pool order wins
            }
        }
    }
    // Decided before addRecord, after which connectionInfo_ is set in either case. A record made
    // just now has no open connection to reuse.
    bool reuse = connectionInfo_ != nullptr;
    if (!connectionInfo_) {
        connectionInfo_ = pool.addRecord(host, port, scheme);
    }
    if (!requestID_) {
        requestID_ = pool.nextRequestId();
    }
    // Marks the record as busy, so the search above passes over it for other requests.
    connectionInfo_->request = requestID_;
    // Works once: the record stays in use, but this exchange opens a new connection and later ones
    // may reuse it.
    if (connectionInfo_->freshConnectionNeeded) {
        reuse = false;
        connectionInfo_->freshConnectionNeeded = false;
    }
    readStream_->setReusesConnection(reuse);
}

void WRHTTPRequest::scheduleReadStream() {
    const std::lock_guard lock(cancelledLock_);
    if (!readStream_ || readStreamIsScheduled_) {
        return;
    }
    // Paired with streamUnscheduled. The readStreamIsScheduled_ check on both sides keeps a
    // repeated call from counting the same stream twice.
    WRConnectionPool::shared().streamScheduled();
    // Restarted on each scheduling, so time spent paused by throttling isn't taken for inactivity.
    lastActivityTime_ = WRHTTPUtilities::now();
    readStream_->schedule();
    readStreamIsScheduled_ = true;
}

void WRHTTPRequest::unscheduleReadStream() {
    const std::lock_guard lock(cancelledLock_);
    if (!readStream_ || !readStreamIsScheduled_) {
        return;
    }
    WRConnectionPool::shared().streamUnscheduled();
    readStream_->unschedule();
    readStreamIsScheduled_ = false;
}

void WRHTTPRequest::destroyReadStream() {
    const std::lock_guard lock(cancelledLock_);
    if (!readStream_) {
        return;
    }
    // Needs readStream_, so it comes before the reset; otherwise the pool would go on counting
    // this stream as scheduled.
    unscheduleReadStream();
    // A stream is left unclosed only when its connection may be reused and the transfer is
    // complete. A half-read one is closed even if reuse was allowed.
    if (!connectionCanBeReused_ || !readStream_->isTransferDone()) {
        readStream_->close();
    }
    readStream_.reset();
}

// Restarts the request once after a lost connection. True means a new attempt has begun and the
// caller must not report the failure; false means the retry is used up.
bool WRHTTPRequest::retryUsingNewConnection() {
    const std::lock_guard lock(cancelledLock_);
    if (retryCount_ != 0) {
        return false;
    }
    // Raised only around cancelLoad, to mark this cancellation as part of a retry and not the end
    // of the request.
    willRetryRequest_ = true;
    cancelLoad();
    willRetryRequest_ = false;
    {
        const std::lock_guard pool(WRConnectionPool::shared().lock());
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            // Taken out of the pool so that choosePersistentConnection can't pick the lost
            // connection again.
            WRConnectionPool::shared().removeRecord(connectionInfo_);
        }
        connectionInfo_.reset();
    }
    // Counted before the restart, so a second loss during startRequest finds the retry already
    // spent.
    ++retryCount_;
    startRequest();
    return true;
}

void WRHTTPRequest::handleStreamError() {
    const std::shared_ptr<WRHTTPRequest> me = self();
    {
        const std::lock_guard lock(cancelledLock_);
        std::optional<WRReadStream::Failure> failure;
        if (readStream_) {
            // Read before the retry or cancelLoad below tears down the load, as the cause is
            // needed for the message and the underlying error.
            failure = readStream_->failure();
        }
        // An error set earlier is kept as the cause; the stream's failure doesn't replace it.
        if (!error_) {
            if (failure && failure->connectionLost && retryUsingNewConnection()) {
                return;
            }
            std::shared_ptr<const WRError> underlying;
            if (failure) {
                underlying = std::make_shared<const WRError>(failure->error);
            }
            const bool tls = failure && failure->tls;
            cancelLoad();
            failWithError(WRHTTPUtilities::requestError(
                kWRConnectionFailureErrorType, tls ? kSSLProblem : "A connection failure occurred",
                underlying));
        } else {
            cancelLoad();
        }
    }
    // Called after the inner block has released its hold on the lock. The retry path returns
    // earlier and skips it.
    checkRequestStatus();
}

// ---- progress and bandwidth, class-wide ---------------------------------------------------

bool WRHTTPRequest::isBandwidthThrottled() {
    return WRBandwidthThrottle::shared().isBandwidthThrottled();
}

unsigned long WRHTTPRequest::maxBandwidthPerSecond() {
    return WRBandwidthThrottle::shared().maxBandwidthPerSecond();
}

void WRHTTPRequest::setMaxBandwidthPerSecond(unsigned long bytes) {
    // The limit is kept in the shared throttle, so it isn't tied to a single request.
    WRBandwidthThrottle::shared().setMaxBandwidthPerSecond(bytes);
}

unsigned long WRHTTPRequest::averageBandwidthUsedPerSecond() {
    return WRBandwidthThrottle::shared().averageBandwidthUsedPerSecond();
}

void WRHTTPRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
    WRBandwidthThrottle::shared().incrementBandwidthUsedInLastSecond(bytes);
}

unsigned long WRHTTPRequest::maxUploadReadLength() {
    return WRBandwidthThrottle::shared().maxUploadReadLength();
}

// Slows a request by taking its stream off the schedule and putting it back later. The stream
// stays open meanwhile.
void WRHTTPRequest::performThrottling() {
    const std::lock_guard lock(cancelledLock_);
    if (!readStream_) {
        return;
    }
    WRBandwidthThrottle& throttle = WRBandwidthThrottle::shared();
    throttle.measureBandwidthUsage();
    if (throttle.isBandwidthThrottled()) {
        const std::optional<WRDate> wakeUp = throttle.wakeUpTime();
        // Without a wake-up time the stream keeps its present state, scheduled or not.
        if (!wakeUp) {
            return;
        }
        const WRDate now = throttle.now();
        // Acts only on a change of state. With a wake-up time two seconds ahead, a running stream
        // is paused; the first call at or after that time resumes it, and calls in between do
        // nothing.
        if (*wakeUp > now && readStreamIsScheduled_) {
            unscheduleReadStream();
        } else if (*wakeUp <= now && !readStreamIsScheduled_) {
            scheduleReadStream();
        }
    } else if (!readStreamIsScheduled_) {
        // Resumes a stream that was still paused when throttling was switched off.
        scheduleReadStream();
    }
}

} // namespace webrequests
