#include "platform/dispatch/OneShotTimer.h"

#include "platform/dispatch/SerialQueue.h"

#include <atomic>
#include <utility>

namespace platform {

struct OneShotTimer::State {
    explicit State(std::function<void()> h) : handler(std::move(h)) {}

    // Set by the first of firing and cancelling; the other then does nothing.
    std::atomic<bool> done{false};
    std::function<void()> handler;
};

OneShotTimer::OneShotTimer(SerialQueue& queue, DispatchClock& clock,
                           DispatchClock::TimePoint deadline, std::function<void()> handler)
    : state_(std::make_shared<State>(std::move(handler))), clock_(clock), deadline_(deadline) {
    // The clock fires on its own thread; the handler itself always runs on the queue, and a
    // cancel that comes in between is seen there.
    handle_ = clock_.schedule(deadline, [&queue, state = state_] {
        queue.async([state] {
            if (!state->done.exchange(true)) {
                state->handler();
            }
        });
    });
}

OneShotTimer::~OneShotTimer() {
    cancel();
}

void OneShotTimer::cancel() {
    state_->done.store(true);
    clock_.cancel(handle_);
}

} // namespace platform
