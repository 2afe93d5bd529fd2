#pragma once

#include "session/SessionOptions.h"

#include <functional>
#include <memory>

namespace platform {
class QtMainQueue;
class QtTimerService;
} // namespace platform

namespace session {

// Binds the platform layer for as long as it lives: the main queue, timers, clock and idle
// time (the ones injected, or Qt's and the system's), the settings file and the application
// folders. Unbinds everything it bound when it goes. Made and destroyed on the main thread;
// with the Qt binding a QCoreApplication must exist for the queue and timers to run.
class PlatformBinding final {
public:
    explicit PlatformBinding(const SessionOptions& options);
    ~PlatformBinding();
    PlatformBinding(const PlatformBinding&) = delete;
    PlatformBinding& operator=(const PlatformBinding&) = delete;

    // Runs what the main queue holds, as the options say.
    void drainMainQueue() const;

private:
    std::unique_ptr<platform::QtMainQueue> qtMainQueue_;
    std::unique_ptr<platform::QtTimerService> qtTimers_;
    std::function<void()> drain_;
    bool boundSettings_ = false;
    bool boundFolderRoot_ = false;
    bool boundHistoryFolder_ = false;
};

} // namespace session
