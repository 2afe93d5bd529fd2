#pragma once

#include <cstdint>

namespace platform {

// How long the user has left keyboard and mouse alone. The application asks the X server's
// screen-saver extension; tests bind a source whose value they set. Main thread only.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;

    // Nanoseconds since the last user input; -1 when the system cannot tell (no display, no
    // screen-saver extension), which callers take as an active user.
    [[nodiscard]] virtual std::int64_t idleNanoseconds() = 0;
};

// The bound source, or the X11 source while none is bound.
IdleTimeSource& idleTime();

// Binds the source; nullptr returns to the X11 source. The caller keeps ownership and must
// unbind before the source dies.
void bindIdleTime(IdleTimeSource* source);

} // namespace platform
