/*
 * Declares the interfaces through which a request reports its life cycle, its data and its
 * progress, and the selector types that carry those calls. Each interface has WRObject as a
 * virtual base, so one object can implement several of them and still convert to a single WRObject
 * pointer. A request stores its targets as WRObject and finds out at run time what they take:
 * progress code asks a WRSelector whether the target responds, and uses dynamic_cast to find a
 * WRProgressIndicator. WRSelectors names the selector for each default callback.
 */
#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/WRHeaders.h"
#include "support/webrequests/WRSelector.h"

#include <QUrl>

namespace webrequests {

class WRHTTPRequest;

// The callbacks a request, a queue or a progress indicator may take. An object takes a
// callback by implementing its interface; a request calls only objects that do, always on the
// main thread.

class WRRequestStartedDelegate : public virtual WRObject {
public:
    virtual void requestStarted(WRHTTPRequest& request) = 0;
};

class WRRequestHeadersDelegate : public virtual WRObject {
public:
    virtual void requestDidReceiveResponseHeaders(WRHTTPRequest& request,
                                                  const WRHeaders& headers) = 0;
};

class WRRequestWillRedirectDelegate : public virtual WRObject {
public:
    virtual void requestWillRedirectToURL(WRHTTPRequest& request, const QUrl& url) = 0;
};

class WRRequestRedirectedDelegate : public virtual WRObject {
public:
    virtual void requestRedirected(WRHTTPRequest& request) = 0;
};

class WRRequestFinishedDelegate : public virtual WRObject {
public:
    virtual void requestFinished(WRHTTPRequest& request) = 0;
};

class WRRequestFailedDelegate : public virtual WRObject {
public:
    virtual void requestFailed(WRHTTPRequest& request) = 0;
};

class WRRequestDataDelegate : public virtual WRObject {
public:
    // The bytes come by reference, so a receiver that needs them after the call must copy them.
    virtual void requestDidReceiveData(WRHTTPRequest& request, const Bytes& data) = 0;
};

class WRAuthenticationDelegate : public virtual WRObject {
public:
    virtual void authenticationNeededForRequest(WRHTTPRequest& request) = 0;
};

class WRProxyAuthenticationDelegate : public virtual WRObject {
public:
    virtual void proxyAuthenticationNeededForRequest(WRHTTPRequest& request) = 0;
};

class WRReceivedBytesDelegate : public virtual WRObject {
public:
    // With accurate progress, bytes is the change since the last report, not a running total;
    // otherwise it is a single 1.
    virtual void requestDidReceiveBytes(WRHTTPRequest& request, long long bytes) = 0;
};

class WRSentBytesDelegate : public virtual WRObject {
public:
    // The amount can be negative: a request takes back 600 reported bytes by sending -600.
    virtual void requestDidSendBytes(WRHTTPRequest& request, long long bytes) = 0;
};

class WRDownloadSizeDelegate : public virtual WRObject {
public:
    virtual void requestIncrementDownloadSizeBy(WRHTTPRequest& request, long long size) = 0;
};

class WRUploadSizeDelegate : public virtual WRObject {
public:
    // The size can be negative, as when a request subtracts the part of its body that was only
    // buffered.
    virtual void requestIncrementUploadSizeBy(WRHTTPRequest& request, long long size) = 0;
};

// A progress bar or the like.
class WRProgressIndicator : public virtual WRObject {
public:
    // A request passes a fraction of the total here, such as 0.25 for 512 of 2048 bytes.
    virtual void setDoubleValue(double value) = 0;
    // Set to 1.0 when the indicator is attached to a request, to match the fractions sent to
    // setDoubleValue.
    virtual void setMaxValue(double value) = 0;
};

using WRRequestSelector = WRSelector<WRHTTPRequest&>;
using WRHeadersSelector = WRSelector<WRHTTPRequest&, const WRHeaders&>;
using WRRedirectSelector = WRSelector<WRHTTPRequest&, const QUrl&>;
using WRDataSelector = WRSelector<WRHTTPRequest&, const Bytes&>;
using WRAmountSelector = WRSelector<WRHTTPRequest&, long long>;

// The default callbacks, under the names by which objects may decline them.
struct WRSelectors {
    static const WRRequestSelector& requestStarted();
    static const WRHeadersSelector& requestDidReceiveResponseHeaders();
    static const WRRedirectSelector& requestWillRedirectToURL();
    static const WRRequestSelector& requestRedirected();
    static const WRRequestSelector& requestFinished();
    static const WRRequestSelector& requestFailed();
    static const WRDataSelector& requestDidReceiveData();
    static const WRRequestSelector& authenticationNeededForRequest();
    static const WRRequestSelector& proxyAuthenticationNeededForRequest();
    static const WRAmountSelector& requestDidReceiveBytes();
    static const WRAmountSelector& requestDidSendBytes();
    static const WRAmountSelector& requestIncrementDownloadSizeBy();
    static const WRAmountSelector& requestIncrementUploadSizeBy();
};

} // namespace webrequests
