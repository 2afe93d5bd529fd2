#include "core/client/ContactSearchCommand.h"

#include "core/api/ContactSearchRecords.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/ProvIF.h"
#include "core/client/VexilonClient.h"

#include <memory>
#include <utility>

namespace {

using Completion = std::function<void(const api::ContactSearchOutcome& outcome)>;

// The request's completion: the caller's function, taken out of its holder first so that it
// runs once whatever it does.
void SearchFinished(void* context, void* result) {
    const std::unique_ptr<Completion> holder(static_cast<Completion*>(context));
    const Completion completion = std::move(*holder);
    if (!completion) {
        return;
    }
    api::ContactSearchOutcome outcome;
    if (const auto* request = static_cast<const ProvIF::ContactSearchRequest*>(result)) {
        outcome.succeeded = request->succeeded;
        outcome.failureKind = request->failureKind;
        outcome.errorCode = request->errorCode;
        if (request->succeeded) {
            outcome.results = request->results;
        }
    } else {
        outcome.failureKind = api::ContactSearchOutcome::kFailedWithCode;
    }
    completion(outcome);
}

} // namespace

std::size_t SearchContactsCommand(void* /*context*/, const api::ContactSearchCommand& command) {
    // Sliced to the parameters: the request keeps no completion of the caller's.
    auto* request =
        new ProvIF::ContactSearchRequest(static_cast<const api::ContactSearchParameters&>(command));
    request->function = &SearchFinished;
    // The queue completes every request it takes, failing those it still holds when the
    // session or the queue ends, so the holder always comes back to SearchFinished.
    request->context = new Completion(command.completion);
    const MediaRequestQueue::Handle handle(request);
    VexilonClient::Instance()->WebRequests().Enqueue(handle);
    return 1;
}
