#pragma once

#include "platform/foundation/TimerService.h"

#include <memory>

namespace platform {

// Timers on the Qt event loop of the thread that starts them (the main thread in the
// application). Needs a QCoreApplication for the timers to fire.
class QtTimerService final : public TimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    QtTimerService(const QtTimerService&) = delete;
    QtTimerService& operator=(const QtTimerService&) = delete;

    [[nodiscard]] TimerId start(std::uint32_t intervalMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
