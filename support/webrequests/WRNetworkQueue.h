#pragma once

#include "support/webrequests/WRHTTPRequest.h"

#include <any>
#include <functional>
#include <memory>
#include <mutex>

namespace webrequests {

class WRNetworkQueue;
using WRQueueSelector = WRSelector<WRNetworkQueue&>;

// An operation queue for requests that counts them, adds up their upload and download
// progress, passes their callbacks on to one delegate, tells it when the last request is
// done, and can cancel the rest when one fails. It starts suspended (go() starts it) and runs
// at most four requests at a time. Its requests report to it on the main thread.
class WRNetworkQueue final : public WROperationQueue,
                             public WRRequestStartedDelegate,
                             public WRRequestHeadersDelegate,
                             public WRRequestWillRedirectDelegate,
                             public WRRequestFinishedDelegate,
                             public WRRequestFailedDelegate,
                             public WRAuthenticationDelegate,
                             public WRProxyAuthenticationDelegate,
                             public WRReceivedBytesDelegate,
                             public WRSentBytesDelegate,
                             public WRDownloadSizeDelegate,
                             public WRUploadSizeDelegate,
                             public std::enable_shared_from_this<WRNetworkQueue> {
public:
    [[nodiscard]] static std::shared_ptr<WRNetworkQueue> queue();
    ~WRNetworkQueue() override;

    // Ends the suspension.
    void go();
    // Only requests: anything else raises "AttemptToAddInvalidRequest".
    void addOperation(const std::shared_ptr<WROperation>& operation) override;
    // A HEAD request that learns a size for another; not counted.
    void addHEADOperation(const std::shared_ptr<WROperation>& operation);
    // Zeroes the byte counters, then cancels every request.
    void cancelAllOperations() override;
    // Cancels everything, forgets the delegate, the progress indicators and the selectors
    // (but the redirect one), and suspends the queue.
    void reset();
    // A new queue with the same delegate, selectors, indicators, flags and user info.
    [[nodiscard]] std::shared_ptr<WRNetworkQueue> copy() const;

    [[nodiscard]] WRObject* delegate() const;
    void setDelegate(WRObject* delegate);
    void setRequestDidStartSelector(WRRequestSelector selector);
    void setRequestDidReceiveResponseHeadersSelector(WRHeadersSelector selector);
    void setRequestWillRedirectSelector(WRRedirectSelector selector);
    void setRequestDidFinishSelector(WRRequestSelector selector);
    void setRequestDidFailSelector(WRRequestSelector selector);
    void setQueueDidFinishSelector(WRQueueSelector selector);
    [[nodiscard]] WRObject* uploadProgressDelegate() const;
    [[nodiscard]] WRObject* downloadProgressDelegate() const;
    // Stores the indicator and sets it to 0 of 1.0.
    void setUploadProgressDelegate(WRObject* indicator);
    void setDownloadProgressDelegate(WRObject* indicator);
    [[nodiscard]] bool shouldCancelAllRequestsOnFailure() const;
    void setShouldCancelAllRequestsOnFailure(bool cancel);
    [[nodiscard]] bool showAccurateProgress() const;
    void setShowAccurateProgress(bool accurate);
    [[nodiscard]] int requestsCount() const;
    [[nodiscard]] unsigned long long bytesUploadedSoFar() const;
    [[nodiscard]] unsigned long long totalBytesToUpload() const;
    [[nodiscard]] unsigned long long bytesDownloadedSoFar() const;
    [[nodiscard]] unsigned long long totalBytesToDownload() const;
    [[nodiscard]] std::any userInfo() const;
    void setUserInfo(std::any info);

    // What its requests call.
    void requestStarted(WRHTTPRequest& request) override;
    void requestDidReceiveResponseHeaders(WRHTTPRequest& request,
                                          const WRHeaders& headers) override;
    void requestWillRedirectToURL(WRHTTPRequest& request, const QUrl& url) override;
    void requestFinished(WRHTTPRequest& request) override;
    void requestFailed(WRHTTPRequest& request) override;
    void authenticationNeededForRequest(WRHTTPRequest& request) override;
    void proxyAuthenticationNeededForRequest(WRHTTPRequest& request) override;
    void requestDidReceiveBytes(WRHTTPRequest& request, long long bytes) override;
    void requestDidSendBytes(WRHTTPRequest& request, long long bytes) override;
    void requestIncrementDownloadSizeBy(WRHTTPRequest& request, long long size) override;
    void requestIncrementUploadSizeBy(WRHTTPRequest& request, long long size) override;
    // The authentication callbacks only when the delegate takes them; the redirect one only
    // with a redirect selector the delegate takes.
    [[nodiscard]] bool respondsToSelector(std::string_view name) const override;

private:
    WRNetworkQueue();
    // The upload or download indicator, read again whenever it is asked for; none once the
    // queue is gone.
    [[nodiscard]] std::function<WRObject*()> indicatorOf(bool upload);
    void resetProgressIndicator(bool upload);
    // Passes a request's callback on to the delegate with the selector in the field.
    template <class Selector, class... Args>
    void forward(Selector WRNetworkQueue::*field, WRHTTPRequest& request, const Args&... args);
    void finishOne(WRHTTPRequest& request, bool failed);
    // Adds a request's bytes to the count of the direction and shows it on its indicator.
    void addBytes(bool upload, long long bytes);

    mutable std::recursive_mutex mutex_;
    WRObject* delegate_ = nullptr;
    WRRequestSelector requestDidStartSelector_;
    WRHeadersSelector requestDidReceiveResponseHeadersSelector_;
    WRRedirectSelector requestWillRedirectSelector_;
    WRRequestSelector requestDidFinishSelector_;
    WRRequestSelector requestDidFailSelector_;
    WRQueueSelector queueDidFinishSelector_;
    WRObject* uploadProgressDelegate_ = nullptr;
    WRObject* downloadProgressDelegate_ = nullptr;
    bool shouldCancelAllRequestsOnFailure_ = true;
    bool showAccurateProgress_ = false;
    int requestsCount_ = 0;
    unsigned long long bytesUploadedSoFar_ = 0;
    unsigned long long totalBytesToUpload_ = 0;
    unsigned long long bytesDownloadedSoFar_ = 0;
    unsigned long long totalBytesToDownload_ = 0;
    std::any userInfo_;
};

} // namespace webrequests
