/*
 * Provides the ready-made selectors that name the delegate callbacks of a request. Each accessor
 * pairs a pointer to a method of one delegate interface with a colon-style name, and the selector
 * type follows the arguments that callback takes. The pair is a function-local static: it is built
 * on the first call, which C++ makes safe across threads, and later calls return a reference to
 * the same object. Callers can therefore keep the reference while the program runs.
 */
#include "support/webrequests/WRHTTPRequestDelegate.h"

namespace webrequests {

const WRRequestSelector& WRSelectors::requestStarted() {
    static const WRRequestSelector s{&WRRequestStartedDelegate::requestStarted, "requestStarted:"};
    return s;
}

const WRHeadersSelector& WRSelectors::requestDidReceiveResponseHeaders() {
    // The name has one colon per argument: the request and its headers. It must be kept in step
    // with the method by hand, as the compiler doesn't compare them.
    static const WRHeadersSelector s{&WRRequestHeadersDelegate::requestDidReceiveResponseHeaders,
                                     "request:didReceiveResponseHeaders:"};
    return s;
}

const WRRedirectSelector& WRSelectors::requestWillRedirectToURL() {
    static const WRRedirectSelector s{&WRRequestWillRedirectDelegate::requestWillRedirectToURL,
                                      "request:willRedirectToURL:"};
    return s;
}

const WRRequestSelector& WRSelectors::requestRedirected() {
    static const WRRequestSelector s{&WRRequestRedirectedDelegate::requestRedirected,
                                     "requestRedirected:"};
    return s;
}

const WRRequestSelector& WRSelectors::requestFinished() {
    static const WRRequestSelector s{&WRRequestFinishedDelegate::requestFinished,
                                     "requestFinished:"};
    return s;
}

const WRRequestSelector& WRSelectors::requestFailed() {
    static const WRRequestSelector s{&WRRequestFailedDelegate::requestFailed, "requestFailed:"};
    return s;
}

const WRDataSelector& WRSelectors::requestDidReceiveData() {
    static const WRDataSelector s{&WRRequestDataDelegate::requestDidReceiveData,
                                  "request:didReceiveData:"};
    return s;
}

const WRRequestSelector& WRSelectors::authenticationNeededForRequest() {
    static const WRRequestSelector s{&WRAuthenticationDelegate::authenticationNeededForRequest,
                                     "authenticationNeededForRequest:"};
    return s;
}

const WRRequestSelector& WRSelectors::proxyAuthenticationNeededForRequest() {
    static const WRRequestSelector s{
        &WRProxyAuthenticationDelegate::proxyAuthenticationNeededForRequest,
        "proxyAuthenticationNeededForRequest:"};
    return s;
}

const WRAmountSelector& WRSelectors::requestDidReceiveBytes() {
    static const WRAmountSelector s{&WRReceivedBytesDelegate::requestDidReceiveBytes,
                                    "request:didReceiveBytes:"};
    return s;
}

const WRAmountSelector& WRSelectors::requestDidSendBytes() {
    static const WRAmountSelector s{&WRSentBytesDelegate::requestDidSendBytes,
                                    "request:didSendBytes:"};
    return s;
}

const WRAmountSelector& WRSelectors::requestIncrementDownloadSizeBy() {
    // The four byte-count callbacks share this selector type, so swapping two of them would still
    // compile.
    static const WRAmountSelector s{&WRDownloadSizeDelegate::requestIncrementDownloadSizeBy,
                                    "request:incrementDownloadSizeBy:"};
    return s;
}

const WRAmountSelector& WRSelectors::requestIncrementUploadSizeBy() {
    static const WRAmountSelector s{&WRUploadSizeDelegate::requestIncrementUploadSizeBy,
                                    "request:incrementUploadSizeBy:"};
    return s;
}

} // namespace webrequests
