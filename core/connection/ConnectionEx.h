#pragma once

#include "core/connection/Connection.h"

#include <cstddef>
#include <string>

namespace fwk {

// A connection with line, header and byte readers over its receive buffer. Each reader
// consumes what it returns.
class ConnectionEx : public Connection {
public:
    // Why the header reader stopped.
    enum class HeaderStop {
        NeedMore, // no complete line is buffered
        Complete, // the empty line: OnHeadersComplete answered true
        Refused,  // OnHeadersComplete or OnHeader answered false
        BadLine,  // a line without a colon, consumed and dropped
    };

    // The bytes before the first line feed, cut at the line's last carriage return; false
    // (and an empty line) when no line feed is buffered.
    bool ReadLine(std::string& line);
    // Reads header lines into OnHeader until the empty line, then returns OnHeadersComplete;
    // false when a line is missing, has no colon (it is dropped), or a hook refused.
    bool ReadHeaders();
    // The same, telling why it stopped.
    HeaderStop ReadHeaderLines();
    // At most n bytes from the front.
    std::string ReadBytes(std::size_t n);

    virtual bool OnHeadersComplete();
    virtual bool OnHeader(const std::string& name, const std::string& value);
};

} // namespace fwk
