#include "core/client/GroupSearchCommand.h"

#include "core/api/GroupSearchRecords.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/ProvIF.h"
#include "core/client/VexilonClient.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using Completion = std::function<void(const std::vector<Q::Group*>& results)>;

// The request's completion: the caller's function, taken out of its holder first so that it
// runs once whatever it does.
void SearchFinished(void* context, void* result) {
    const std::unique_ptr<Completion> holder(static_cast<Completion*>(context));
    const Completion completion = std::move(*holder);
    const auto* request = static_cast<const ProvIF::GroupSearchRequest*>(result);
    if (!completion) {
        return;
    }
    if (request == nullptr || !request->succeeded) {
        completion({});
        return;
    }
    // A copy: the request releases its own list's groups when it goes.
    const std::vector<Q::Group*> results = request->results;
    completion(results);
}

} // namespace

std::size_t SearchGroupsCommand(void* /*context*/, const api::GroupSearchCommand& command) {
    // Sliced to the parameters: the request keeps no completion of the caller's.
    auto* request =
        new ProvIF::GroupSearchRequest(static_cast<const api::GroupSearchParameters&>(command));
    request->function = &SearchFinished;
    // The queue completes every request it takes, failing those it still holds when the
    // session or the queue ends, so the holder always comes back to SearchFinished.
    request->context = new Completion(command.completion);
    const MediaRequestQueue::Handle handle(request);
    VexilonClient::Instance()->WebRequests().Enqueue(handle);
    return 1;
}
