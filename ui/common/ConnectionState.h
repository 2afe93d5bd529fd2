#pragma once

namespace ui {

// Whether a "connection.state" value means the server is there to take requests: while the
// client synchronises contacts (50), groups (60) or messages (70), and once it is connected
// (100). Dialing, logging in, hanging up and the rest are not.
[[nodiscard]] constexpr bool isConnectedState(int state) {
    return state == 50 || state == 60 || state == 70 || state == 100;
}

} // namespace ui
