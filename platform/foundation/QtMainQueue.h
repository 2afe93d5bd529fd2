#pragma once

#include "platform/dispatch/MainQueue.h"

namespace platform {

// The main queue on the Qt event loop: tasks run on the application's thread, one per
// event, in the order they were posted. Needs a QCoreApplication; the application binds
// it after making its QCoreApplication and unbinds it before destroying that.
class QtMainQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override;
    [[nodiscard]] bool isMainThread() const override;
};

} // namespace platform
