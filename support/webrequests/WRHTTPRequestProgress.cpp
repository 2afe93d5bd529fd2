// Progress: the sizes and amounts a request reports to its queue, its progress indicators
// and its blocks.

#include "support/webrequests/WRHTTPRequest.h"

namespace webrequests {
namespace {

// Indicators are set one at a time.
std::recursive_mutex& progressLock() {
    // A function-local static is built once, on first use, even if several threads arrive
    // together. The mutex is recursive, so an indicator that causes another update on the same
    // thread while being set does not block itself.
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

// Takes a getter and not a pointer, because the indicator is looked up twice: here, to see if
// there is any work, and again on the main thread, where a cleared or replaced delegate is then
// respected. The cast gives null both for no object and for one that is not a WRProgressIndicator.
void WRHTTPRequest::updateProgressIndicator(std::function<WRObject*()> indicator,
                                            unsigned long long progress, unsigned long long total) {
    // Most requests have no indicator: a trip to the main thread for nobody would cost every
    // small request several thread switches. Checked again there, as it may have changed.
    if (dynamic_cast<WRProgressIndicator*>(indicator()) == nullptr) {
        return;
    }
    performOnMainThread([indicator = std::move(indicator), progress, total] {
        auto* target = dynamic_cast<WRProgressIndicator*>(indicator());
        if (target == nullptr) {
            return;
        }
        const std::lock_guard lock(progressLock());
        // The zero test avoids dividing 0 by 0, which would hand the indicator a NaN. Otherwise
        // 300 of 800 gives 0.375.
        target->setDoubleValue(
            total == 0 ? 0.0 : static_cast<double>(progress) / static_cast<double>(total));
    });
}

// Sends one amount to one target, which is read again at delivery just as in
// updateProgressIndicator. The request must not be null, since the posted call dereferences it.
void WRHTTPRequest::performAmountSelector(const WRAmountSelector& selector,
                                          std::function<WRObject*()> target,
                                          std::shared_ptr<WRHTTPRequest> request,
                                          long long amount) {
    if (!selector.respondsTo(target())) {
        return; // nobody to tell
    }
    // The captured shared pointer keeps the request alive until the call has run. The selector is
    // copied for the same reason: the caller's reference may be gone by then.
    performOnMainThread([selector, target = std::move(target), request = std::move(request),
                         amount] { selector.perform(target(), *request, amount); });
}

namespace {

// Getters that read a request's callback targets again when a call is delivered.
std::function<WRObject*()> queueOf(const std::weak_ptr<WRHTTPRequest>& request) {
    // The getter holds the request weakly, so a waiting update does not by itself prolong the
    // request's life. Once the request is gone the getter returns null.
    return [request]() -> WRObject* {
        const auto r = request.lock();
        return r ? r->queue().get() : nullptr;
    };
}

std::function<WRObject*()> uploadIndicatorOf(const std::weak_ptr<WRHTTPRequest>& request) {
    return [request]() -> WRObject* {
        const auto r = request.lock();
        return r ? r->uploadProgressDelegate() : nullptr;
    };
}

std::function<WRObject*()> downloadIndicatorOf(const std::weak_ptr<WRHTTPRequest>& request) {
    return [request]() -> WRObject* {
        const auto r = request.lock();
        return r ? r->downloadProgressDelegate() : nullptr;
    };
}

} // namespace

// Tells whether anyone listens in one direction, so that callers can skip work. A queue counts as
// a listener for both directions. Callers such as updateUploadProgress already hold cancelledLock_
// here, so that mutex has to stay recursive.
bool WRHTTPRequest::progressIsHeard(bool upload) const {
    const std::lock_guard lock(cancelledLock_);
    if (queue_) {
        return true;
    }
    if (upload) {
        return uploadProgressDelegate_ != nullptr || bytesSentBlock_ || uploadSizeIncrementedBlock_;
    }
    return downloadProgressDelegate_ != nullptr || bytesReceivedBlock_ ||
           downloadSizeIncrementedBlock_;
}

void WRHTTPRequest::updateProgressIndicators() {
    const std::lock_guard lock(cancelledLock_);
    if (isHEADForOtherRequest()) {
        return;
    }
    // Without accurate progress there is one report per request, made after completion;
    // updatedProgress_ blocks a second one. The flag is tested before both updates, so the upload
    // step setting it does not stop the download step in the same pass.
    if (!showAccurateProgress_ && (!complete_ || updatedProgress_)) {
        return;
    }
    updateUploadProgress();
    updateDownloadProgress();
}

// Reports what was sent since lastBytesSent_. That field is only read here, while
// updateDownloadProgress advances its own counter itself.
void WRHTTPRequest::updateUploadProgress() {
    const std::lock_guard lock(cancelledLock_);
    if (cancelled_ || totalBytesSent_ == 0) {
        return;
    }
    // The first count seen is what the transport buffered at once; it is not shown.
    if (uploadBufferSize_ == 0 && totalBytesSent_ != postLength_) {
        // With a body of 1000 bytes and a first count of 200, the buffer size becomes 200 and the
        // expected upload shrinks by 200. A later count of 500 shows as (500 - 200) / (1000 -
        // 200), or 0.375, and a count of 1000 reaches exactly 1. A body sent whole at the first
        // count skips this step and leaves the buffer size 0.
        uploadBufferSize_ = totalBytesSent_;
        incrementUploadSizeBy(-static_cast<long long>(uploadBufferSize_));
    }
    long long amount = 0;
    if (showAccurateProgress_) {
        // The first partial count is only the buffered part, so it is not reported; a first count
        // equal to the whole body is.
        if (totalBytesSent_ != postLength_ && lastBytesSent_ == 0) {
            return;
        }
        // Both counters are unsigned, so they are converted before subtracting to let the
        // difference be negative instead of wrapping round.
        amount = static_cast<long long>(totalBytesSent_) - static_cast<long long>(lastBytesSent_);
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0 || !progressIsHeard(true)) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    performAmountSelector(WRSelectors::requestDidSendBytes(), queueOf(me), me, amount);
    performAmountSelector(WRSelectors::requestDidSendBytes(), uploadIndicatorOf(me), me, amount);
    updateProgressIndicator(uploadIndicatorOf(me), totalBytesSent_ - uploadBufferSize_,
                            postLength_ - uploadBufferSize_);
    // The block gets the full body length as its total, while the indicator above works without
    // the buffered part.
    performBlock(&WRHTTPRequest::bytesSentBlock_, amount, postLength_);
}

// Reports the bytes read since lastBytesRead_, then advances it. Nothing is reported before the
// response headers are there or while a redirect is pending, so the body of a redirect does not
// count.
void WRHTTPRequest::updateDownloadProgress() {
    const std::lock_guard lock(cancelledLock_);
    if (!responseHeaders_ || needsRedirect_) {
        return;
    }
    // A content length of 0 gives no total to measure against, so such a response waits for
    // completion and then counts as one unit.
    if (contentLength_ == 0 && !complete_) {
        return;
    }
    // Bytes kept from an earlier partial download count as read and are part of the total too.
    // With 300 kept, 200 read now and a content length of 700, the indicator shows 500 / 1000, or
    // 0.5.
    const unsigned long long read = totalBytesRead_ + partialDownloadSize_;
    long long amount = 0;
    if (!showAccurateProgress_ || contentLength_ == 0) {
        amount = 1;
        updatedProgress_ = true;
    } else {
        amount = static_cast<long long>(read) - static_cast<long long>(lastBytesRead_);
        if (amount == 0) {
            return;
        }
    }
    if (!progressIsHeard(false)) {
        // The counter moves on even when nobody listens, so a listener attached later hears only
        // of new bytes and not of the backlog.
        lastBytesRead_ = read;
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    const unsigned long long total = contentLength_ + partialDownloadSize_;
    performAmountSelector(WRSelectors::requestDidReceiveBytes(), queueOf(me), me, amount);
    performAmountSelector(WRSelectors::requestDidReceiveBytes(), downloadIndicatorOf(me), me,
                          amount);
    updateProgressIndicator(downloadIndicatorOf(me), read, total);
    performBlock(&WRHTTPRequest::bytesReceivedBlock_, amount, total);
    lastBytesRead_ = read;
}

// Changes the upload size that listeners expect. The amount may be negative, as when
// updateUploadProgress subtracts the buffered bytes.
void WRHTTPRequest::incrementUploadSizeBy(long long amount) {
    if (!progressIsHeard(true)) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    performAmountSelector(WRSelectors::requestIncrementUploadSizeBy(), queueOf(me), me, amount);
    performAmountSelector(WRSelectors::requestIncrementUploadSizeBy(), uploadIndicatorOf(me), me,
                          amount);
    performBlock(&WRHTTPRequest::uploadSizeIncrementedBlock_, amount);
}

void WRHTTPRequest::incrementDownloadSizeBy(long long amount) {
    if (!progressIsHeard(false)) {
        return;
    }
    const std::shared_ptr<WRHTTPRequest> me = self();
    performAmountSelector(WRSelectors::requestIncrementDownloadSizeBy(), queueOf(me), me, amount);
    performAmountSelector(WRSelectors::requestIncrementDownloadSizeBy(), downloadIndicatorOf(me),
                          me, amount);
    performBlock(&WRHTTPRequest::downloadSizeIncrementedBlock_, amount);
}

// Withdraws the upload progress by sending the negated count of sent bytes and setting the
// indicator to 0. After 600 bytes the queue and the delegate get -600, which brings a running sum
// back. The request's own counters are left as they are.
void WRHTTPRequest::removeUploadProgressSoFar() {
    const std::lock_guard lock(cancelledLock_);
    const std::shared_ptr<WRHTTPRequest> me = self();
    const long long amount = -static_cast<long long>(totalBytesSent_);
    performAmountSelector(WRSelectors::requestDidSendBytes(), queueOf(me), me, amount);
    performAmountSelector(WRSelectors::requestDidSendBytes(), uploadIndicatorOf(me), me, amount);
    updateProgressIndicator(uploadIndicatorOf(me), 0, postLength_);
    performBlock(&WRHTTPRequest::bytesSentBlock_, amount, postLength_);
}

} // namespace webrequests
