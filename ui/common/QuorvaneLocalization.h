#pragma once

#include <QString>

namespace ui {

// Words for the core's numeric connection states, online statuses and device types.
class QuorvaneLocalization final {
public:
    QuorvaneLocalization() = delete;

    [[nodiscard]] static QString stringForConnectionState(int state);
    [[nodiscard]] static QString stringForOnlineStatus(int status);
    // A null text where the device type has no name.
    [[nodiscard]] static QString stringForDeviceType(int type);
};

} // namespace ui
