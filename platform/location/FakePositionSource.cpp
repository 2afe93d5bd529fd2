/*
 * Simulates a device's position for tests, with fixes and errors pushed in by hand. The factory
 * and its fakes share one list of raw pointers: create() adds a fake, the fake's destructor takes
 * it out, and last() and pushToAll() read it. Pushes reach the handlers only between
 * startUpdates() and stopUpdates().
 */
#include "platform/location/FakePositionSource.h"

#include <algorithm>

namespace platform::location {

FakePositionSource::FakePositionSource(bool servicesEnabled) : servicesEnabled_(servicesEnabled) {}

FakePositionSource::~FakePositionSource() {
    // A fake built directly, or one whose factory has gone, has no list to leave.
    if (registry_ != nullptr) {
        std::erase(*registry_, this);
    }
}

void FakePositionSource::startUpdates() {
    if (!servicesEnabled_) {
        return;
    }
    updating_ = true;
    // Repeated calls count too, even while updates already run.
    ++startCount_;
}

void FakePositionSource::push(const PositionFix& fix) {
    if (updating_) {
        deliver(fix);
    }
}

void FakePositionSource::push(double latitude, double longitude, double horizontalAccuracy) {
    PositionFix fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.horizontalAccuracy = horizontalAccuracy;
    push(fix);
}

void FakePositionSource::pushError(PositionError error) {
    if (updating_) {
        fail(error);
    }
}

FakePositionSources::FakePositionSources()
    : live_(std::make_shared<std::vector<FakePositionSource*>>()) {}

FakePositionSources::~FakePositionSources() {
    // Fakes that outlive the factory no longer report to it.
    for (FakePositionSource* const source : *live_) {
        source->registry_.reset();
    }
}

std::unique_ptr<PositionSource> FakePositionSources::create() {
    auto source = std::make_unique<FakePositionSource>(servicesEnabled_);
    source->registry_ = live_;
    // Appending keeps the list in order of making, which last() relies on.
    live_->push_back(source.get());
    ++made_;
    return source;
}

FakePositionSource* FakePositionSources::last() const {
    return live_->empty() ? nullptr : live_->back();
}

void FakePositionSources::pushToAll(double latitude, double longitude, double horizontalAccuracy) {
    // A copy: a delivery may end a source.
    const std::vector<FakePositionSource*> sources = *live_;
    for (FakePositionSource* const source : sources) {
        // Compares pointers without following them, as an earlier delivery may have destroyed this
        // fake.
        if (std::find(live_->begin(), live_->end(), source) != live_->end()) {
            source->push(latitude, longitude, horizontalAccuracy);
        }
    }
}

} // namespace platform::location
