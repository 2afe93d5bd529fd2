#pragma once

#include "core/client/MediaRequestQueue.h"
#include "platform/web/VidizErirURLProtocol.h"

#include <cstdint>
#include <map>

namespace app {

// The statistics scheme's fetcher over the protocol client: each fetch is a statistics
// request at the BACK of the client's web-request queue, so that the pages' loads keep their
// order behind the windows' own requests. A cleared ticket's request stays queued and its
// reply reaches nobody. Main thread only.
class ClientVidizErirFetcher final : public web::VidizErirFetcher {
public:
    ClientVidizErirFetcher() = default;
    ~ClientVidizErirFetcher() override;
    ClientVidizErirFetcher(const ClientVidizErirFetcher&) = delete;
    ClientVidizErirFetcher& operator=(const ClientVidizErirFetcher&) = delete;

    // The one the program binds to the scheme; it lives as long as the process.
    [[nodiscard]] static ClientVidizErirFetcher& shared();

    std::uint64_t fetch(Action action, std::int64_t id, Completion completion) override;
    void clearCompletion(std::uint64_t ticket) override;
    bool achievementsDisabled() override;

private:
    struct Pending {
        MediaRequestQueue::Handle request;
        Completion completion;
    };

    static void completed(void* context, void* result);
    void finish(std::uint64_t ticket, const Reply& reply);

    std::uint64_t lastTicket_ = 0;
    std::map<std::uint64_t, Pending> pending_;
};

} // namespace app
