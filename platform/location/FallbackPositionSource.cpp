/*
 * Passes on positions from a primary source and switches, for good, to a fallback made on demand.
 * startUpdates() runs the active source and may arm a first-fix timer; that timer, an early
 * primary error or a primary without service leads to takeOver(). Both sources are wired to this
 * object's deliver() and fail(), so the caller's handlers and distance filter carry over the
 * switch.
 */
#include "platform/location/FallbackPositionSource.h"

#include <utility>

namespace platform::location {

FallbackPositionSource::FallbackPositionSource(std::unique_ptr<PositionSource> primary,
                                               Maker makeFallback,
                                               std::chrono::milliseconds firstFix)
    : primary_(std::move(primary)), makeFallback_(std::move(makeFallback)), firstFix_(firstFix) {
    if (primary_ != nullptr) {
        wire(*primary_, true);
    }
}

FallbackPositionSource::~FallbackPositionSource() {
    stopUpdates();
    // The timer's callback captures this, so no wait may outlive the object.
    cancelFirstFixWait();
}

bool FallbackPositionSource::servicesEnabled() const {
    if (fallback_ != nullptr) {
        return fallback_->servicesEnabled();
    }
    // Before the switch a maker alone counts as service, even if the primary has none; afterwards
    // only the fallback answers.
    return (primary_ != nullptr && primary_->servicesEnabled()) || makeFallback_ != nullptr;
}

void FallbackPositionSource::setDesiredAccuracy(double metres) {
    desiredAccuracy_ = metres;
    accuracySet_ = true;
    if (PositionSource* const source = active()) {
        source->setDesiredAccuracy(metres);
    }
}

void FallbackPositionSource::startUpdates() {
    if (updating_) {
        return;
    }
    // Set before takeOver(), which starts the new fallback only if this is already true.
    updating_ = true;
    if (fallback_ == nullptr && (primary_ == nullptr || !primary_->servicesEnabled())) {
        takeOver();
        return;
    }
    if (PositionSource* const source = active()) {
        source->startUpdates();
    }
    // Checked after the start, since the primary may deliver or fail from within it. A primary
    // that has delivered once is not timed again after a restart, and a firstFix_ of 0 turns the
    // wait off.
    if (fallback_ == nullptr && !primaryDelivered_ && makeFallback_ != nullptr &&
        firstFix_.count() > 0 && firstFixWait_ == 0) {
        firstFixWait_ =
            platform::timers().start(static_cast<std::uint32_t>(firstFix_.count()), [this] {
                cancelFirstFixWait();
                takeOver();
            });
    }
}

void FallbackPositionSource::stopUpdates() {
    if (!updating_) {
        return;
    }
    updating_ = false;
    cancelFirstFixWait();
    if (PositionSource* const source = active()) {
        source->stopUpdates();
    }
}

PositionSource* FallbackPositionSource::active() const {
    return fallback_ != nullptr ? fallback_.get() : primary_.get();
}

void FallbackPositionSource::wire(PositionSource& source, bool primary) {
    source.setUpdateHandler([this, primary](const PositionFix& fix) {
        if (primary) {
            // Set even if this object's distance filter then drops the fix.
            primaryDelivered_ = true;
            cancelFirstFixWait();
        }
        deliver(fix);
    });
    source.setErrorHandler([this, primary](PositionError error) {
        if (primary && !primaryDelivered_ && makeFallback_ != nullptr) {
            takeOver();
            return;
        }
        fail(error);
    });
}

void FallbackPositionSource::cancelFirstFixWait() {
    if (firstFixWait_ != 0) {
        platform::timers().cancel(firstFixWait_);
        firstFixWait_ = 0;
    }
}

void FallbackPositionSource::takeOver() {
    cancelFirstFixWait();
    if (fallback_ != nullptr || makeFallback_ == nullptr) {
        return;
    }
    if (primary_ != nullptr) {
        primary_->stopUpdates();
    }
    fallback_ = makeFallback_();
    if (fallback_ == nullptr) {
        return;
    }
    wire(*fallback_, false);
    if (accuracySet_) {
        fallback_->setDesiredAccuracy(desiredAccuracy_);
    }
    if (updating_) {
        fallback_->startUpdates();
    }
}

std::unique_ptr<PositionSource> FallbackPositionSources::create() {
    // The lambda captures the factory itself rather than this, so the sources may outlive this
    // object but not the fallback factory.
    PositionSourceFactory& fallback = fallback_;
    return std::make_unique<FallbackPositionSource>(
        primary_.create(), [&fallback] { return fallback.create(); }, firstFix_);
}

} // namespace platform::location
