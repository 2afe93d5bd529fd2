#include "platform/appkit/NextTurn.h"

#include "platform/dispatch/MainQueue.h"

#include <utility>

namespace platform::appkit {

void performOnNextTurn(std::function<void()> task) {
    postToMain(std::move(task));
}

DelayedCall::~DelayedCall() {
    cancel();
}

void DelayedCall::schedule(std::uint32_t delayMs, std::function<void()> call) {
    cancel();
    timer_ = timers().start(delayMs, [this, call = std::move(call)] {
        // One shot: the timer goes before the call, which may schedule again or destroy us.
        cancel();
        const std::function<void()> run = call;
        run();
    });
}

void DelayedCall::cancel() {
    if (timer_ != 0) {
        const TimerId going = timer_;
        timer_ = 0;
        timers().cancel(going);
    }
}

} // namespace platform::appkit
