#pragma once

namespace account {

// Whether the server takes changes of the user's own identity and profile now: while the
// client synchronises contacts, groups or messages, and once it is connected
// (ui::isConnectedState). In every other state nothing is sent.
[[nodiscard]] bool serverTakesAccountChanges();

} // namespace account
