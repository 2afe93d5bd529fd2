#pragma once

#include "platform/location/PositionSource.h"

#include <memory>
#include <vector>

namespace platform::location {

// A position source that the test drives: it delivers the fixes and errors it is handed
// while its updates run, and records what its user asked of it.
class FakePositionSource final : public PositionSource {
public:
    explicit FakePositionSource(bool servicesEnabled = true);
    ~FakePositionSource() override;

    [[nodiscard]] bool servicesEnabled() const override { return servicesEnabled_; }
    void setDesiredAccuracy(double metres) override { desiredAccuracy_ = metres; }
    void startUpdates() override;
    void stopUpdates() override { updating_ = false; }
    [[nodiscard]] bool updating() const override { return updating_; }

    // Delivers the fix (through the distance filter) while updates run; nothing otherwise.
    void push(const PositionFix& fix);
    void push(double latitude, double longitude, double horizontalAccuracy);
    // Reports the error while updates run.
    void pushError(PositionError error);

    [[nodiscard]] double desiredAccuracy() const { return desiredAccuracy_; }
    [[nodiscard]] int startCount() const { return startCount_; }

private:
    friend class FakePositionSources;

    bool servicesEnabled_ = true;
    bool updating_ = false;
    double desiredAccuracy_ = 0;
    int startCount_ = 0;
    // The factory's list of live fakes, when a factory made this one.
    std::shared_ptr<std::vector<FakePositionSource*>> registry_;
};

// Makes fakes and keeps track of the ones alive, so that a test can reach them and count
// them.
class FakePositionSources final : public PositionSourceFactory {
public:
    FakePositionSources();
    ~FakePositionSources() override;

    [[nodiscard]] std::unique_ptr<PositionSource> create() override;

    // Whether the sources made from now on have a location service.
    void setServicesEnabled(bool enabled) { servicesEnabled_ = enabled; }

    // The fakes alive, oldest first.
    [[nodiscard]] const std::vector<FakePositionSource*>& live() const { return *live_; }
    // The newest fake alive; null when none is.
    [[nodiscard]] FakePositionSource* last() const;
    [[nodiscard]] int madeCount() const { return made_; }
    // Hands the fix to every fake alive (each delivers it only while its updates run).
    void pushToAll(double latitude, double longitude, double horizontalAccuracy);

private:
    std::shared_ptr<std::vector<FakePositionSource*>> live_;
    bool servicesEnabled_ = true;
    int made_ = 0;
};

} // namespace platform::location
