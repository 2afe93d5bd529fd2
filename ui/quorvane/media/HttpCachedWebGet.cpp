/*
 * Runs HTTP GET requests through the shared download cache and hands each outcome to its
 * completion as a CachedWebReply. get() files a request under a new ticket and starts it; success
 * and failure both arrive in Requests::finish, which removes the entry and then calls the
 * completion. Cancelling removes the entry as well, so presence in the map decides whether a
 * completion is still due.
 */
#include "support/webrequests/WRDownloadCache.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "ui/quorvane/media/CachedWebGet.h"

#include <map>
#include <memory>

namespace media {

struct HttpCachedWebGet::Requests {
    struct Running {
        std::shared_ptr<webrequests::WRHTTPRequest> request;
        Completion done;
    };
    std::map<Ticket, Running> running;
    Ticket last = 0;

    // Runs on the main queue. A cancelled request, or one of a getter that has gone, is no
    // longer here and reaches nobody.
    static void finish(const std::weak_ptr<Requests>& weak, Ticket ticket, bool transported) {
        const std::shared_ptr<Requests> requests = weak.lock();
        if (requests == nullptr) {
            return;
        }
        const auto found = requests->running.find(ticket);
        if (found == requests->running.end()) {
            return;
        }
        const Running running = std::move(found->second);
        // The entry is removed before the completion runs, so that the completion may call get()
        // or cancel(), or even destroy the getter. The local copies keep the request and the map
        // alive meanwhile.
        requests->running.erase(found);
        webrequests::WRHTTPRequest& request = *running.request;
        CachedWebReply reply;
        reply.ok = transported;
        reply.fromCache = request.didUseCachedResponse();
        if (transported) {
            if (const auto data = request.responseData(); data.has_value()) {
                // QByteArray copies the bytes, so the reply doesn't depend on the request's
                // buffer.
                reply.body = QByteArray(reinterpret_cast<const char*>(data->data()),
                                        static_cast<qsizetype>(data->size()));
            }
        } else if (const auto error = request.error(); error.has_value()) {
            reply.errorCode = static_cast<int>(error->code);
            reply.errorText = QString::fromStdString(error->description);
        }
        if (running.done) {
            running.done(reply);
        }
    }
};

HttpCachedWebGet::HttpCachedWebGet() : requests_(std::make_shared<Requests>()) {}

HttpCachedWebGet::~HttpCachedWebGet() {
    // Requests still running are cancelled without calling their completions.
    for (auto& [ticket, running] : requests_->running) {
        running.request->clearDelegatesAndCancel();
    }
}

CachedWebGet::Ticket HttpCachedWebGet::get(const QUrl& url, double secondsToCache,
                                           Completion done) {
    const std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(url,
                                                   &webrequests::WRDownloadCache::sharedCache());
    request->setSecondsToCache(secondsToCache);
    // Incremented before use, so the first ticket is 1 and 0 is not handed out.
    const Ticket ticket = ++requests_->last;
    // A strong reference in the blocks would form a cycle: the map holds the request, which holds
    // the blocks.
    const std::weak_ptr<Requests> weak = requests_;
    request->setCompletionBlock([weak, ticket] { Requests::finish(weak, ticket, true); });
    request->setFailedBlock([weak, ticket] { Requests::finish(weak, ticket, false); });
    // Filed before the start, because finish drops any outcome whose ticket it can't find.
    requests_->running.emplace(ticket, Requests::Running{request, std::move(done)});
    request->startAsynchronous();
    return ticket;
}

void HttpCachedWebGet::cancel(Ticket ticket) {
    const auto found = requests_->running.find(ticket);
    if (found == requests_->running.end()) {
        return;
    }
    // This reference keeps the request alive after its entry is erased, until it has been
    // cancelled.
    const std::shared_ptr<webrequests::WRHTTPRequest> request = found->second.request;
    requests_->running.erase(found);
    request->clearDelegatesAndCancel();
}

void HttpCachedWebGet::removeCachedResponse(const QUrl& url) {
    webrequests::WRDownloadCache::sharedCache().removeCachedDataForURL(url);
}

} // namespace media
