/*
 * Delays and merges update requests with a single timer. setNeedsUpdate records the request and
 * restarts the timer, the timer calls fire(), and fire() clears the request before running the
 * update and the callback. Suspending stops the timer but keeps the request, which resuming then
 * serves at once.
 */
#include "ui/common/VXDelayedUpdater.h"

#include "platform/dispatch/MainQueue.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ui {

namespace {

std::uint32_t DelayMs(double seconds) {
    // A negative or not-a-number delay means "as soon as possible".
    if (!(seconds > 0.0)) {
        return 0;
    }
    // Rounds to whole milliseconds, 0.25 becoming 250. The bound below matters because converting
    // a double too large for the integer type is undefined.
    const double ms = std::round(seconds * 1000.0);
    return ms >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

} // namespace

VXDelayedUpdater::VXDelayedUpdater(Update update, double delaySeconds,
                                   platform::TimerService& timers)
    : delay_(delaySeconds), update_(std::move(update)), timers_(timers) {}

// The timer's lambda holds a plain `this`, so it must not outlive the updater.
VXDelayedUpdater::~VXDelayedUpdater() {
    cancelTimer();
}

std::unique_ptr<VXDelayedUpdater> VXDelayedUpdater::delayedUpdaterWithTarget(Update update,
                                                                             double delaySeconds) {
    return std::make_unique<VXDelayedUpdater>(std::move(update), delaySeconds);
}

void VXDelayedUpdater::setNeedsUpdate(bool needsUpdate) {
    assert(platform::mainQueue().isMainThread());
    if (!needsUpdate) {
        needsUpdate_ = false;
        cancelTimer();
        return;
    }
    needsUpdate_ = true;
    if (suspended_) {
        return;
    }
    // Dropping the earlier timer restarts the delay: with 0.5 seconds, requests at 0, 0.2 and 0.4
    // give one update at about 0.9.
    cancelTimer();
    // The service's timers repeat; fire() cancels this one before anything else.
    timer_ = timers_.start(DelayMs(delay_), [this] { fire(); });
}

void VXDelayedUpdater::setNeedsUpdate(bool needsUpdate, std::function<void()> callback) {
    // The callback is replaced even when needsUpdate is false, and it stays for later updates.
    callbackBlock_ = std::move(callback);
    setNeedsUpdate(needsUpdate);
}

void VXDelayedUpdater::setSuspended(bool suspended) {
    if (suspended) {
        suspended_ = true;
        cancelTimer();
        return;
    }
    suspended_ = false;
    // Also reached when the updater was not suspended: a request still waiting for its timer is
    // then served early.
    if (needsUpdate_) {
        fire();
    }
}

void VXDelayedUpdater::fire() {
    // Cleared before the update runs, so that a new request made inside update_ is kept.
    setNeedsUpdate(false);
    const fwk::WeakHandle<VXDelayedUpdater> self = anchor_.handle();
    if (update_) {
        update_();
    }
    // The handle is tested first, because callbackBlock_ may not be read once the update has freed
    // this object.
    if (!self || !callbackBlock_) {
        return;
    }
    // A copy, so that a callback which replaces itself runs to its end.
    const std::function<void()> callback = callbackBlock_;
    callback();
}

void VXDelayedUpdater::cancelTimer() {
    if (timer_ != 0) {
        // Zeroing timer_ makes a repeated call do nothing.
        timers_.cancel(std::exchange(timer_, 0));
    }
}

} // namespace ui
