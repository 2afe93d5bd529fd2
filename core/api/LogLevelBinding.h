#pragma once

#include "core/libcommon/Signal.h"

namespace vexilon {

class Setting;

// Keeps the logging library's level equal to the "loglevel" setting: pushes the value when
// attached and again on every change of the setting.
class LogLevelBinding final : public fwk::Slot<void*> {
public:
    LogLevelBinding() = default;

    // Follows this setting from now on (leaving any earlier one).
    void Attach(Setting& setting);

    void Invoke(void* argument) override;

private:
    // Valid while attached: the setting's signal detaches this slot when the setting dies.
    Setting* setting_ = nullptr;
};

} // namespace vexilon
