/*
 * Turns one exchange into an asynchronous library request and reports its end through the caller's
 * callback. The request is fully set up, both blocks included, before it is started.
 */
#include "support/facebook/LxWebRequestTransport.h"

#include "support/webrequests/WRHTTPRequest.h"

#include <memory>
#include <utility>

namespace facebook {

void LxWebRequestTransport::send(const LxHttpExchange& exchange, Done done) {
    std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(exchange.url, nullptr);
    request->setDownloadCache(nullptr);
    request->setRequestMethod(exchange.method.toStdString());
    if (!exchange.contentType.isEmpty()) {
        request->addRequestHeader("content-type", exchange.contentType.toStdString());
    }
    // A GET goes out without a body, even if the exchange holds one.
    if (exchange.method != "GET") {
        request->setPostBody(webrequests::Bytes(exchange.body.begin(), exchange.body.end()));
    }
    // Shared because either block may be the one to report, and the callback can be moved only
    // once.
    auto finish = std::make_shared<Done>(std::move(done));
    // The blocks hold the request until it has reported; the library lets go of them then.
    request->setCompletionBlock([request, finish] {
        const std::optional<webrequests::Bytes> data = request->responseData();
        // An answer without data is reported as an empty body; only a failure gives none.
        QByteArray body;
        if (data) {
            body = QByteArray(reinterpret_cast<const char*>(data->data()),
                              static_cast<qsizetype>(data->size()));
        }
        (*finish)(body);
    });
    request->setFailedBlock([finish] { (*finish)(std::nullopt); });
    request->startAsynchronous();
}

} // namespace facebook
