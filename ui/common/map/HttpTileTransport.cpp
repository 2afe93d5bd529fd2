/*
 * Sends each tile request as its own HTTP GET and hands the outcome back to the cache that asked.
 * send() records the exchange under a new ticket; the completion and failure callbacks carry only
 * that ticket and a weak reference to the table, and meet in finish(). There the request's
 * callback gets a result code first, and then the tile or its absence goes to the cache.
 */
#include "ui/common/map/HttpTileTransport.h"

#include "core/quorvane/MapTileManager.h"
#include "support/webrequests/WRHTTPRequest.h"

#include <QUrl>

#include <cstring>
#include <map>
#include <string>

namespace ui {

// The requests under way, by ticket. The transport holds the only lasting reference, so once it is
// destroyed the callbacks find no table.
struct HttpTileTransport::Exchanges {
    struct Exchange {
        std::shared_ptr<webrequests::WRHTTPRequest> request;
        api::CommandCallback callback = nullptr;
        void* context = nullptr;
        std::string key;
    };
    std::map<int, Exchange> running;
    int last = 0;

    static void finish(const std::weak_ptr<Exchanges>& weak, int ticket, bool answered) {
        const std::shared_ptr<Exchanges> exchanges = weak.lock();
        if (exchanges == nullptr) {
            return;
        }
        const auto found = exchanges->running.find(ticket);
        if (found == exchanges->running.end()) {
            return;
        }
        // Taken out of the table before any callback runs, so the callback may send again, and a
        // second ending for the same ticket finds nothing.
        const Exchange exchange = std::move(found->second);
        exchanges->running.erase(found);
        const int status = answered ? exchange.request->responseStatusCode() : 0;
        const bool tileServerAnswered = status == 200 || status == 404;
        // 200 and 404 give 0, a 503 gives 503, and no answer gives -1.
        long long code = tileServerAnswered ? 0 : (status != 0 ? status : -1);
        if (exchange.callback != nullptr) {
            exchange.callback(exchange.context, &code);
        }
        // The tile goes to the cache that asked for it, when that is still the installed one.
        fwk::MapTileManager* const cache = fwk::MapTileManager::IfInstalled();
        // Looked up after the callback and compared by address only, so a context whose cache has
        // gone is never dereferenced.
        if (!tileServerAnswered || cache == nullptr || cache != exchange.context) {
            return;
        }
        const auto data = exchange.request->responseData();
        // A 200 with an empty body counts as an absent tile, like a 404.
        if (status == 404 || !data.has_value() || data->empty()) {
            cache->onTileUnavailable(exchange.key.data(), exchange.key.size());
            return;
        }
        std::string notices;
        if (const auto headers = exchange.request->responseHeaders(); headers.has_value()) {
            notices = headers->value(kNoticesHeader).value_or(std::string());
        }
        cache->onTileData(exchange.key.data(), exchange.key.size(), notices.data(), notices.size(),
                          data->data(), data->size());
    }
};

HttpTileTransport::HttpTileTransport(QString host)
    : host_(std::move(host)), exchanges_(std::make_shared<Exchanges>()) {}

HttpTileTransport::~HttpTileTransport() {
    for (auto& [ticket, exchange] : exchanges_->running) {
        exchange.request->clearDelegatesAndCancel();
    }
}

void HttpTileTransport::send(api::TileRequest& request) {
    const QString path =
        QStringLiteral("/tiles/%1/%2/%3.png").arg(request.z).arg(request.x).arg(request.y);
    const std::shared_ptr<webrequests::WRHTTPRequest> http =
        webrequests::WRHTTPRequest::requestWithURL(QUrl(QStringLiteral("http://") + host_ + path));
    http->setShouldRedirect(false);
    Exchanges::Exchange exchange;
    exchange.request = http;
    exchange.callback = request.callback;
    exchange.context = request.context;
    // The length is bounded by the field, so a key that fills it without a terminator is still
    // read correctly.
    exchange.key.assign(request.key, strnlen(request.key, sizeof request.key));
    const int ticket = ++exchanges_->last;
    // Entered before the start, because finish() ignores a ticket that it does not find.
    exchanges_->running.emplace(ticket, std::move(exchange));
    const std::weak_ptr<Exchanges> weak = exchanges_;
    http->setCompletionBlock([weak, ticket] { Exchanges::finish(weak, ticket, true); });
    http->setFailedBlock([weak, ticket] { Exchanges::finish(weak, ticket, false); });
    http->startAsynchronous();
}

} // namespace ui
