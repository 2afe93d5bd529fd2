/*
 * Turns each fetch into a statistics request on the client's web queue and hands the reply to the
 * caller's completion. A ticket ties the two together in pending_: fetch adds the entry, and
 * either finish or clearCompletion removes it, so a completion runs at most once.
 */
#include "ui/quorvane/app/ClientVidizErirFetcher.h"

#include "core/api/ApiVariables.h"
#include "core/client/VexilonClient.h"
#include "core/client/VidizErir.h"

#include <utility>

namespace app {

namespace {

// The request error reported when there is no client to send the request.
constexpr int kNotConnected = 100;

} // namespace

// Queued requests may outlive this object and carry a pointer to it, so their callbacks are
// unhooked first.
ClientVidizErirFetcher::~ClientVidizErirFetcher() {
    for (auto& [ticket, pending] : pending_) {
        pending.request->ClearCallbackIf(&ClientVidizErirFetcher::completed, this);
    }
}

ClientVidizErirFetcher& ClientVidizErirFetcher::shared() {
    static ClientVidizErirFetcher fetcher;
    return fetcher;
}

std::uint64_t ClientVidizErirFetcher::fetch(Action action, std::int64_t id, Completion completion) {
    const std::uint64_t ticket = ++lastTicket_;
    VidizErir::Request* request = nullptr;
    if (action == Action::GroupStats) {
        request = new VidizErir::GroupStats(id);
    } else {
        request = new VidizErir::SubscriberAchievements(id);
    }
    // The page takes the body as it comes.
    request->rawResponse = true;
    request->function = &ClientVidizErirFetcher::completed;
    request->context = this;
    const MediaRequestQueue::Handle handle(request);
    // Entered before the request is queued or finished, because finish finds the completion by its
    // ticket.
    pending_.emplace(ticket, Pending{handle, std::move(completion)});
    // Without a client the completion runs inside this call, before the caller has received the
    // ticket.
    if (!VexilonClient::HasInstance()) {
        Reply offline;
        offline.requestError = kNotConnected;
        finish(ticket, offline);
        return ticket;
    }
    VexilonClient::Instance()->WebRequests().EnqueueBack(handle);
    return ticket;
}

void ClientVidizErirFetcher::clearCompletion(std::uint64_t ticket) {
    const auto found = pending_.find(ticket);
    if (found == pending_.end()) {
        return;
    }
    found->second.request->ClearCallbackIf(&ClientVidizErirFetcher::completed, this);
    pending_.erase(found);
}

bool ClientVidizErirFetcher::achievementsDisabled() {
    return api::VX_GetVariableInt("achievements.disabled") != 0;
}

void ClientVidizErirFetcher::completed(void* context, void* result) {
    const auto& request = *static_cast<const VidizErir::Request*>(result);
    Reply reply;
    reply.requestError = request.requestError;
    reply.responseCode = request.responseCode;
    // The whole body: the client joined the chunks and inflated it already.
    reply.body =
        QByteArray(request.reply.body.data(), static_cast<qsizetype>(request.reply.body.size()));
    auto* const self = static_cast<ClientVidizErirFetcher*>(context);
    for (const auto& [ticket, pending] : self->pending_) {
        if (pending.request.get() == &request) {
            // Finishing erases the entry this loop stands on, so the loop must end here.
            self->finish(ticket, reply);
            return;
        }
    }
}

void ClientVidizErirFetcher::finish(std::uint64_t ticket, const Reply& reply) {
    const auto found = pending_.find(ticket);
    if (found == pending_.end()) {
        return;
    }
    // The completion is moved out and its entry erased before it runs, so it can start or clear
    // other fetches without disturbing this one.
    Completion completion = std::move(found->second.completion);
    // The queue holds the request while it completes; this handle may go now.
    pending_.erase(found);
    if (completion) {
        completion(reply);
    }
}

} // namespace app
