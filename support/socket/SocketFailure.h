#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace socketlib {

// A broken internal rule of the socket: the process cannot go on safely.
[[noreturn]] inline void fail(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// Whether a failed non-blocking call only means "not now".
inline bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace socketlib
