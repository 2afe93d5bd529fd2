/*
 * Provides a shared ostream whose delivered text is discarded.
 */
#include "core/libcommon/SyslogStream.h"

namespace fwk {

void SyslogStream::SyslogStreamBuf::Deliver(std::string /*text*/) {}

SyslogStream::SyslogStream() : std::ostream(nullptr) {
    // The base is constructed before buffer_, so it starts with null; setting the buffer here also
    // clears the error state that null caused.
    rdbuf(&buffer_);
}

std::ostream& operator<<(std::ostream& out, SyslogLevel level) {
    if (auto* syslog = dynamic_cast<SyslogStream*>(&out)) {
        syslog->SetLevel(level);
    }
    return out;
}

SyslogStream& Syslog() {
    static SyslogStream stream;
    return stream;
}

} // namespace fwk
