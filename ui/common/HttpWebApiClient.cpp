/*
 * Sends web API calls as form posts and hands each reply to its completion. post files request and
 * completion under a ticket, the request's blocks lead to Calls::finish, and whichever of finish
 * and cancel takes the ticket out of the map first settles the call. The blocks hold the shared
 * state weakly, so that state and request do not keep each other alive.
 */
#include "ui/common/HttpWebApiClient.h"

#include "support/webrequests/WRFormDataRequest.h"
#include "ui/common/VXFrameworkFunctions.h"

#include <QUrl>

#include <map>

namespace ui {

struct HttpWebApiClient::Calls {
    struct Call {
        std::shared_ptr<webrequests::WRFormDataRequest> request;
        Completion done;
    };
    std::map<Ticket, Call> running;
    Ticket last = 0;

    // Runs on the main queue. A cancelled call, or one of a client that has gone, is no
    // longer here and reaches nobody.
    static void finish(const std::weak_ptr<Calls>& weak, Ticket ticket, bool transported) {
        const std::shared_ptr<Calls> calls = weak.lock();
        if (calls == nullptr) {
            return;
        }
        const auto found = calls->running.find(ticket);
        if (found == calls->running.end()) {
            return;
        }
        // Taken out of the map before the completion runs, since that may post, cancel or destroy
        // the client; the locals keep request and state alive meanwhile.
        const Call call = std::move(found->second);
        calls->running.erase(found);
        WebApiReply reply;
        // Speaks for the transport alone; the HTTP status is passed on separately, also after a
        // failure.
        reply.ok = transported;
        reply.status = call.request->responseStatusCode();
        if (transported) {
            if (const auto data = call.request->responseData(); data.has_value()) {
                reply.body = QByteArray(reinterpret_cast<const char*>(data->data()),
                                        static_cast<qsizetype>(data->size()));
            }
        }
        if (call.done) {
            call.done(reply);
        }
    }
};

HttpWebApiClient::HttpWebApiClient() : HttpWebApiClient([] { return VXWebAPIURLString(); }) {}

HttpWebApiClient::HttpWebApiClient(std::function<QString()> endpoint)
    : endpoint_(std::move(endpoint)), calls_(std::make_shared<Calls>()) {}

HttpWebApiClient::~HttpWebApiClient() {
    // Completions of calls still running are dropped without being called.
    for (auto& [ticket, call] : calls_->running) {
        call.request->clearDelegatesAndCancel();
    }
}

WebApiClient::Ticket HttpWebApiClient::post(const QString& action, const Fields& extraFields,
                                            Completion done) {
    // The endpoint is asked for at each post, so a changed one takes effect from the next call.
    const std::shared_ptr<webrequests::WRFormDataRequest> request =
        webrequests::WRFormDataRequest::requestWithURL(QUrl(endpoint_()));
    request->addPostValue(action.toStdString(), std::string("action"));
    for (const auto& [key, value] : extraFields) {
        request->addPostValue(value.toStdString(), key.toStdString());
    }
    const Ticket ticket = ++calls_->last;
    const std::weak_ptr<Calls> weak = calls_;
    request->setCompletionBlock([weak, ticket] { Calls::finish(weak, ticket, true); });
    request->setFailedBlock([weak, ticket] { Calls::finish(weak, ticket, false); });
    // Filed before the start, so that finish finds the ticket however soon the request ends.
    calls_->running.emplace(ticket, Calls::Call{request, std::move(done)});
    request->startAsynchronous();
    return ticket;
}

void HttpWebApiClient::cancel(Ticket ticket) {
    const auto found = calls_->running.find(ticket);
    if (found == calls_->running.end()) {
        return;
    }
    // Keeps the request alive past the erase, which drops the map's reference to it and the
    // completion, uncalled.
    const std::shared_ptr<webrequests::WRFormDataRequest> request = found->second.request;
    calls_->running.erase(found);
    request->clearDelegatesAndCancel();
}

} // namespace ui
