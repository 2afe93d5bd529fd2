/*
 * Collects requests while suspended, runs them after go(), and stands between them and a single
 * delegate. Adding a request counts it, adds its share to the byte totals and makes this queue the
 * receiver of its callbacks; those either go on to the delegate through a stored selector or
 * change the counters and the progress indicators. finishOne brings the count down and decides
 * whether the queue is done or the rest must be cancelled. One recursive mutex guards the fields,
 * and delegate callbacks are performed after it has been released.
 */
#include "support/webrequests/WRNetworkQueue.h"

namespace webrequests {

WRNetworkQueue::WRNetworkQueue() : WROperationQueue(4) {
    // Requests added before go() are held back, which also gives addOperation the chance to put a
    // HEAD request in front of a GET.
    WROperationQueue::setSuspended(true);
}

std::shared_ptr<WRNetworkQueue> WRNetworkQueue::queue() {
    // The constructor is private, so make_shared cannot reach it. The queue must be owned by a
    // shared_ptr, because addOperation and finishOne call shared_from_this.
    return std::shared_ptr<WRNetworkQueue>(new WRNetworkQueue());
}

WRNetworkQueue::~WRNetworkQueue() {
    // Requests can outlive the queue through other shared pointers, so those still listed are
    // detached from it here.
    for (const std::shared_ptr<WROperation>& operation : operations()) {
        if (auto* request = dynamic_cast<WRHTTPRequest*>(operation.get())) {
            request->setQueue(nullptr);
        }
    }
}

void WRNetworkQueue::go() {
    // Lifting the suspension also schedules, so the first requests are started on the calling
    // thread before this returns.
    setSuspended(false);
}

std::function<WRObject*()> WRNetworkQueue::indicatorOf(bool upload) {
    // Only a weak pointer is captured, so a progress update that is still pending does not keep
    // the queue alive.
    return [weak = weak_from_this(), upload]() -> WRObject* {
        const auto q = weak.lock();
        return !q ? nullptr
                  : (upload ? q->uploadProgressDelegate() : q->downloadProgressDelegate());
    };
}

void WRNetworkQueue::resetProgressIndicator(bool upload) {
    // The indicator is read again on the main thread, so that one cleared meanwhile is left
    // alone.
    WRHTTPRequest::performOnMainThread([indicator = indicatorOf(upload)] {
        // The cast gives null both for a missing indicator and for an object that is not a
        // WRProgressIndicator; either is passed over.
        if (auto* progress = dynamic_cast<WRProgressIndicator*>(indicator())) {
            progress->setMaxValue(1.0);
            progress->setDoubleValue(0.0);
        }
    });
}

void WRNetworkQueue::addOperation(const std::shared_ptr<WROperation>& operation) {
    const std::shared_ptr<WRHTTPRequest> request =
        std::dynamic_pointer_cast<WRHTTPRequest>(operation);
    if (!request) {
        throw WRException(
            "AttemptToAddInvalidRequest",
            "Attempted to add an object that was not an WRHTTPRequest to an WRNetworkQueue");
    }
    {
        // The lock is held while the request is prepared. The mutex is recursive, so a call back
        // into this queue on the same thread can lock it again.
        const std::lock_guard lock(mutex_);
        // Counted before the request can start, so that its end always finds it included in the
        // count.
        ++requestsCount_;
        if (showAccurateProgress_) {
            request->buildPostBody();
            // Only a GET added before the queue runs gets a HEAD request to learn its size. In
            // this mode nothing is added to the download total here; it grows through
            // requestIncrementDownloadSizeBy.
            if (request->requestMethod() == "GET" && isSuspended()) {
                const std::shared_ptr<WRHTTPRequest> head = request->HEADRequest();
                addHEADOperation(head);
                // Set before the request itself is queued below; isReady then holds the GET back
                // until the HEAD has finished.
                request->addDependency(head);
                if (request->shouldResetDownloadProgress()) {
                    resetProgressIndicator(false);
                    // Clearing the flag marks the reset as done, since the queue has just reset
                    // its own indicator.
                    request->setShouldResetDownloadProgress(false);
                }
            }
            request->buildPostBody();
            totalBytesToUpload_ += request->postLength();
        } else {
            // Without accurate progress each request weighs one unit in each direction, so three
            // requests make totals of 3, whatever their sizes.
            ++totalBytesToDownload_;
            ++totalBytesToUpload_;
        }
        if (request->shouldResetUploadProgress()) {
            resetProgressIndicator(true);
            request->setShouldResetUploadProgress(false);
        }
        request->setShowAccurateProgress(showAccurateProgress_);
        // The queue and the progress mode must be in place before the request is handed to the
        // base class, which may start it at once.
        request->setQueue(shared_from_this());
    }
    // Done after the lock is released, because on a running queue this can call the request's
    // start() on this very thread.
    WROperationQueue::addOperation(request);
}

void WRNetworkQueue::addHEADOperation(const std::shared_ptr<WROperation>& operation) {
    // Unlike addOperation, this ignores anything that is not a request instead of throwing.
    if (const auto request = std::dynamic_pointer_cast<WRHTTPRequest>(operation)) {
        request->setRequestMethod("HEAD");
        // Higher than the named priorities in WROperation, so size lookups are picked ahead of
        // requests using those.
        request->setQueuePriority(10);
        request->setShowAccurateProgress(true);
        request->setQueue(shared_from_this());
        WROperationQueue::addOperation(request);
    }
}

void WRNetworkQueue::cancelAllOperations() {
    {
        // The lock covers only the counters and is released before any request's cancel() runs.
        // requestsCount_ is left alone, as finishOne is what lowers it.
        const std::lock_guard lock(mutex_);
        bytesUploadedSoFar_ = 0;
        totalBytesToUpload_ = 0;
        bytesDownloadedSoFar_ = 0;
        totalBytesToDownload_ = 0;
    }
    WROperationQueue::cancelAllOperations();
}

void WRNetworkQueue::reset() {
    // Cancelling comes first, so callbacks made during it still find the delegate and selectors;
    // later ones find the cleared fields.
    cancelAllOperations();
    {
        const std::lock_guard lock(mutex_);
        delegate_ = nullptr;
        uploadProgressDelegate_ = nullptr;
        downloadProgressDelegate_ = nullptr;
        requestDidStartSelector_ = {};
        requestDidReceiveResponseHeadersSelector_ = {};
        requestDidFailSelector_ = {};
        requestDidFinishSelector_ = {};
        queueDidFinishSelector_ = {};
    }
    // Requests added after a reset wait for another go().
    setSuspended(true);
}

std::shared_ptr<WRNetworkQueue> WRNetworkQueue::copy() const {
    std::shared_ptr<WRNetworkQueue> made = queue();
    // Only this queue's mutex is needed, as no one else can reach the new queue yet. Requests and
    // counters are not carried over, and the copy stays suspended until its own go().
    const std::lock_guard lock(mutex_);
    made->delegate_ = delegate_;
    made->requestDidStartSelector_ = requestDidStartSelector_;
    made->requestDidReceiveResponseHeadersSelector_ = requestDidReceiveResponseHeadersSelector_;
    made->requestWillRedirectSelector_ = requestWillRedirectSelector_;
    made->requestDidFinishSelector_ = requestDidFinishSelector_;
    made->requestDidFailSelector_ = requestDidFailSelector_;
    made->queueDidFinishSelector_ = queueDidFinishSelector_;
    made->uploadProgressDelegate_ = uploadProgressDelegate_;
    made->downloadProgressDelegate_ = downloadProgressDelegate_;
    made->shouldCancelAllRequestsOnFailure_ = shouldCancelAllRequestsOnFailure_;
    made->showAccurateProgress_ = showAccurateProgress_;
    made->userInfo_ = userInfo_;
    return made;
}

// ---- accessors ----------------------------------------------------------------------------

WRObject* WRNetworkQueue::delegate() const {
    const std::lock_guard lock(mutex_);
    return delegate_;
}

void WRNetworkQueue::setDelegate(WRObject* delegate) {
    const std::lock_guard lock(mutex_);
    // A plain pointer is stored, so the queue does not keep the delegate alive.
    delegate_ = delegate;
}

void WRNetworkQueue::setRequestDidStartSelector(WRRequestSelector selector) {
    const std::lock_guard lock(mutex_);
    requestDidStartSelector_ = std::move(selector);
}

void WRNetworkQueue::setRequestDidReceiveResponseHeadersSelector(WRHeadersSelector selector) {
    const std::lock_guard lock(mutex_);
    requestDidReceiveResponseHeadersSelector_ = std::move(selector);
}

void WRNetworkQueue::setRequestWillRedirectSelector(WRRedirectSelector selector) {
    const std::lock_guard lock(mutex_);
    requestWillRedirectSelector_ = std::move(selector);
}

void WRNetworkQueue::setRequestDidFinishSelector(WRRequestSelector selector) {
    const std::lock_guard lock(mutex_);
    requestDidFinishSelector_ = std::move(selector);
}

void WRNetworkQueue::setRequestDidFailSelector(WRRequestSelector selector) {
    const std::lock_guard lock(mutex_);
    requestDidFailSelector_ = std::move(selector);
}

void WRNetworkQueue::setQueueDidFinishSelector(WRQueueSelector selector) {
    const std::lock_guard lock(mutex_);
    queueDidFinishSelector_ = std::move(selector);
}

WRObject* WRNetworkQueue::uploadProgressDelegate() const {
    const std::lock_guard lock(mutex_);
    return uploadProgressDelegate_;
}

WRObject* WRNetworkQueue::downloadProgressDelegate() const {
    const std::lock_guard lock(mutex_);
    return downloadProgressDelegate_;
}

void WRNetworkQueue::setUploadProgressDelegate(WRObject* indicator) {
    const std::lock_guard lock(mutex_);
    uploadProgressDelegate_ = indicator;
    // Called after the field is set, because the reset looks the indicator up again when it runs.
    // If another one is set before then, that one is reset.
    resetProgressIndicator(true);
}

void WRNetworkQueue::setDownloadProgressDelegate(WRObject* indicator) {
    const std::lock_guard lock(mutex_);
    downloadProgressDelegate_ = indicator;
    resetProgressIndicator(false);
}

bool WRNetworkQueue::shouldCancelAllRequestsOnFailure() const {
    const std::lock_guard lock(mutex_);
    return shouldCancelAllRequestsOnFailure_;
}

void WRNetworkQueue::setShouldCancelAllRequestsOnFailure(bool cancel) {
    const std::lock_guard lock(mutex_);
    // finishOne reads the flag at each failure, so a change counts from the next failure on.
    shouldCancelAllRequestsOnFailure_ = cancel;
}

bool WRNetworkQueue::showAccurateProgress() const {
    const std::lock_guard lock(mutex_);
    return showAccurateProgress_;
}

void WRNetworkQueue::setShowAccurateProgress(bool accurate) {
    const std::lock_guard lock(mutex_);
    // addOperation reads this for each request, so set it before adding any: the two modes count
    // in different units, bytes or one per request.
    showAccurateProgress_ = accurate;
}

int WRNetworkQueue::requestsCount() const {
    const std::lock_guard lock(mutex_);
    // Requests added but not yet reported as finished or failed. HEAD requests from
    // addHEADOperation are not in it, though operationCount() includes them while they are listed.
    return requestsCount_;
}

unsigned long long WRNetworkQueue::bytesUploadedSoFar() const {
    const std::lock_guard lock(mutex_);
    return bytesUploadedSoFar_;
}

unsigned long long WRNetworkQueue::totalBytesToUpload() const {
    const std::lock_guard lock(mutex_);
    return totalBytesToUpload_;
}

unsigned long long WRNetworkQueue::bytesDownloadedSoFar() const {
    const std::lock_guard lock(mutex_);
    return bytesDownloadedSoFar_;
}

unsigned long long WRNetworkQueue::totalBytesToDownload() const {
    const std::lock_guard lock(mutex_);
    return totalBytesToDownload_;
}

std::any WRNetworkQueue::userInfo() const {
    const std::lock_guard lock(mutex_);
    return userInfo_;
}

void WRNetworkQueue::setUserInfo(std::any info) {
    const std::lock_guard lock(mutex_);
    userInfo_ = std::move(info);
}

// ---- request callbacks --------------------------------------------------------------------

template <class Selector, class... Args>
void WRNetworkQueue::forward(Selector WRNetworkQueue::*field, WRHTTPRequest& request,
                             const Args&... args) {
    Selector selector;
    WRObject* target = nullptr;
    {
        // Selector and target are copied together under the lock, then used without it, so the
        // delegate may change either during the callback and other threads are not held up.
        const std::lock_guard lock(mutex_);
        selector = this->*field;
        target = delegate_;
    }
    // An empty selector means that nobody asked for this callback.
    if (selector) {
        selector.perform(target, request, args...);
    }
}

void WRNetworkQueue::requestStarted(WRHTTPRequest& request) {
    forward(&WRNetworkQueue::requestDidStartSelector_, request);
}

void WRNetworkQueue::requestDidReceiveResponseHeaders(WRHTTPRequest& request,
                                                      const WRHeaders& headers) {
    forward(&WRNetworkQueue::requestDidReceiveResponseHeadersSelector_, request, headers);
}

void WRNetworkQueue::requestWillRedirectToURL(WRHTTPRequest& request, const QUrl& url) {
    forward(&WRNetworkQueue::requestWillRedirectSelector_, request, url);
}

void WRNetworkQueue::finishOne(WRHTTPRequest& request, bool failed) {
    WRRequestSelector selector;
    WRQueueSelector queueSelector;
    WRObject* target = nullptr;
    int left = 0;
    bool cancelRest = false;
    {
        const std::lock_guard lock(mutex_);
        --requestsCount_;
        // The count is kept from inside the lock, so when two requests end on different threads
        // only one of them sees zero.
        left = requestsCount_;
        selector = failed ? requestDidFailSelector_ : requestDidFinishSelector_;
        queueSelector = queueDidFinishSelector_;
        target = delegate_;
        // With three requests and a first failure, left is 2 and the rest are cancelled; when the
        // last one fails, left is 0 and there is nothing to cancel.
        cancelRest = failed && shouldCancelAllRequestsOnFailure_ && left > 0;
    }
    // Keep the queue alive through its delegate's calls.
    const std::shared_ptr<WRNetworkQueue> keep = shared_from_this();
    if (selector) {
        selector.perform(target, request);
    }
    // This tests the saved value, not the current count. If the delegate adds a request in the
    // callback above, the queue still reports its end now, and again when that request ends.
    if (left == 0 && queueSelector) {
        queueSelector.perform(target, *this);
    }
    // Cancelling comes last, so the delegate hears of the failure that caused it before any
    // callbacks the cancelling brings.
    if (cancelRest) {
        cancelAllOperations();
    }
}

void WRNetworkQueue::requestFinished(WRHTTPRequest& request) {
    finishOne(request, false);
}

void WRNetworkQueue::requestFailed(WRHTTPRequest& request) {
    finishOne(request, true);
}

void WRNetworkQueue::authenticationNeededForRequest(WRHTTPRequest& request) {
    // The selector is fixed rather than a settable field, so forward is not used. delegate()
    // releases the lock before the call is made.
    WRSelectors::authenticationNeededForRequest().perform(delegate(), request);
}

void WRNetworkQueue::proxyAuthenticationNeededForRequest(WRHTTPRequest& request) {
    WRSelectors::proxyAuthenticationNeededForRequest().perform(delegate(), request);
}

void WRNetworkQueue::addBytes(bool upload, long long bytes) {
    unsigned long long soFar = 0;
    unsigned long long total = 0;
    bool indicator = false;
    {
        const std::lock_guard lock(mutex_);
        unsigned long long& count = upload ? bytesUploadedSoFar_ : bytesDownloadedSoFar_;
        // Unsigned arithmetic wraps, so a negative value takes bytes back: a count of 20 with -5
        // added becomes 15.
        count += static_cast<unsigned long long>(bytes);
        // Count and total are read under one lock, so the indicator is given a matching pair.
        soFar = count;
        total = upload ? totalBytesToUpload_ : totalBytesToDownload_;
        indicator = (upload ? uploadProgressDelegate_ : downloadProgressDelegate_) != nullptr;
    }
    if (indicator) {
        // The lookup function is passed instead of the pointer, since the indicator may be
        // replaced or cleared before the update runs.
        WRHTTPRequest::updateProgressIndicator(indicatorOf(upload), soFar, total);
    }
}

void WRNetworkQueue::requestDidReceiveBytes(WRHTTPRequest&, long long bytes) {
    addBytes(false, bytes);
}

void WRNetworkQueue::requestDidSendBytes(WRHTTPRequest&, long long bytes) {
    addBytes(true, bytes);
}

void WRNetworkQueue::requestIncrementDownloadSizeBy(WRHTTPRequest&, long long size) {
    const std::lock_guard lock(mutex_);
    // A negative size lowers the total in the same wrapping way: 100 with -30 added becomes 70.
    totalBytesToDownload_ += static_cast<unsigned long long>(size);
}

void WRNetworkQueue::requestIncrementUploadSizeBy(WRHTTPRequest&, long long size) {
    const std::lock_guard lock(mutex_);
    totalBytesToUpload_ += static_cast<unsigned long long>(size);
}

bool WRNetworkQueue::respondsToSelector(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    if (name == "authenticationNeededForRequest:") {
        return WRSelectors::authenticationNeededForRequest().respondsTo(delegate_);
    }
    if (name == "proxyAuthenticationNeededForRequest:") {
        return WRSelectors::proxyAuthenticationNeededForRequest().respondsTo(delegate_);
    }
    if (name == "request:willRedirectToURL:") {
        // The stored selector is tested first, so the delegate is asked only when there is one.
        return static_cast<bool>(requestWillRedirectSelector_) &&
               requestWillRedirectSelector_.respondsTo(delegate_);
    }
    // Every other name gets true, even when its selector is empty; forward and finishOne then skip
    // the call.
    return true;
}

} // namespace webrequests
