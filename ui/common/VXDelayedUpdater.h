#pragma once

#include "core/libcommon/WeakHandle.h"
#include "platform/foundation/TimerService.h"

#include <functional>
#include <memory>

namespace ui {

// Folds a burst of change notices into one update a fixed delay after the last of them, and
// holds updates back while suspended (a hidden or busy view). Freeing the updater cancels a
// pending update: the update belongs to the updater's owner, who must not be called after it
// has let the updater go. Main thread only.
class VXDelayedUpdater final {
public:
    using Update = std::function<void()>;

    // The update runs on timers of the given service (the main run loop's by default).
    VXDelayedUpdater(Update update, double delaySeconds,
                     platform::TimerService& timers = platform::timers());
    ~VXDelayedUpdater();
    VXDelayedUpdater(const VXDelayedUpdater&) = delete;
    VXDelayedUpdater& operator=(const VXDelayedUpdater&) = delete;

    [[nodiscard]] static std::unique_ptr<VXDelayedUpdater>
    delayedUpdaterWithTarget(Update update, double delaySeconds);

    // true: asks for an update `delay` seconds from now, restarting the delay of one already
    // asked for (unless suspended, when it is only remembered). false: withdraws the request.
    void setNeedsUpdate(bool needsUpdate);
    // As setNeedsUpdate, first replacing the callback that runs after every update (an empty
    // one clears it).
    void setNeedsUpdate(bool needsUpdate, std::function<void()> callback);
    // true: holds updates back, stopping the pending delay but remembering the request.
    // false: lets them through, updating at once when a request is remembered.
    void setSuspended(bool suspended);
    // Withdraws the request, runs the update, then the callback.
    void fire();

    [[nodiscard]] bool needsUpdate() const { return needsUpdate_; }
    [[nodiscard]] bool suspended() const { return suspended_; }
    [[nodiscard]] double delay() const { return delay_; }
    // The pending timer, 0 when none is running.
    [[nodiscard]] platform::TimerId timer() const { return timer_; }

private:
    void cancelTimer();

    std::function<void()> callbackBlock_;
    bool needsUpdate_ = false;
    bool suspended_ = false;
    double delay_ = 0.0;
    Update update_;
    platform::TimerService& timers_;
    platform::TimerId timer_ = 0;
    // Lets fire() notice that the update freed the updater.
    fwk::WeakAnchor<VXDelayedUpdater> anchor_{*this};
};

} // namespace ui
