#pragma once

#include "core/libcommon/GrowingStreamBuf.h"

#include <ostream>

namespace fwk {

// A system-log priority, set on a SyslogStream with <<.
struct SyslogLevel {
    int value = 0;
};

// The framework's old process-wide log stream. Current logging goes through the logging
// library; lines written here are taken at each flush and dropped.
class SyslogStream final : public std::ostream {
public:
    static constexpr SyslogLevel kCritical{2};
    static constexpr SyslogLevel kError{3};
    static constexpr SyslogLevel kWarning{4};
    static constexpr SyslogLevel kInformational{6};
    static constexpr SyslogLevel kNotice{5};
    static constexpr SyslogLevel kDebug{7};

    class SyslogStreamBuf final : public GrowingStreamBuf {
    protected:
        void Deliver(std::string text) override;
    };

    SyslogStream();

    [[nodiscard]] SyslogLevel Level() const { return level_; }
    void SetLevel(SyslogLevel level) { level_ = level; }

private:
    SyslogStreamBuf buffer_;
    SyslogLevel level_ = kError;
};

// Sets the level when the stream is a SyslogStream; other streams ignore it.
std::ostream& operator<<(std::ostream& out, SyslogLevel level);

// The global log stream, made on first use and kept until the process ends.
SyslogStream& Syslog();

} // namespace fwk
