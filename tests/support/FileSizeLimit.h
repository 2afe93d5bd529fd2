#pragma once

// Header-only: used by test programs that do not link the test support library.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace qvtest {

// A full disk for this process: while it is in force, every write to a regular file at or
// past the given offset fails with EFBIG (SIGXFSZ is ignored meanwhile, so the process is
// not ended). Lifting it, or leaving the scope, brings back the limit that was in force.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        applied_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        lift();
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit took effect.
    [[nodiscard]] bool applied() const { return applied_; }

    // Room again.
    void lift() {
        if (applied_) {
            ::setrlimit(RLIMIT_FSIZE, &before_);
            applied_ = false;
        }
    }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool applied_ = false;
};

} // namespace qvtest
