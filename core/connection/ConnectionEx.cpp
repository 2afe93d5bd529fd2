/*
 * Takes lines, header blocks and counted bytes off the front of the connection's receive buffer.
 * The header reader loops over the line reader and hands each name and value to virtual hooks,
 * whose answers decide whether it goes on. The hooks here accept everything, so a subclass
 * overrides just those it needs.
 */
#include "core/connection/ConnectionEx.h"

#include <algorithm>

namespace fwk {

bool ConnectionEx::ReadLine(std::string& line) {
    line.clear();
    const std::size_t end = input.FindLineFeed();
    if (end == std::string_view::npos) {
        return false;
    }
    std::string_view text = input.View().substr(0, end);
    const std::size_t cr = text.rfind('\r');
    if (cr != std::string_view::npos) {
        text = text.substr(0, cr);
    }
    // text is a view into the buffer, so it is copied out before Consume. For "A: b\r\n" the line
    // feed is at 5 and the return at 4: the line is "A: b" and 6 bytes go.
    line.assign(text);
    input.Consume(end + 1);
    return true;
}

bool ConnectionEx::ReadHeaders() {
    return ReadHeaderLines() == HeaderStop::Complete;
}

ConnectionEx::HeaderStop ConnectionEx::ReadHeaderLines() {
    std::string line;
    while (ReadLine(line)) {
        if (line.empty()) {
            return OnHeadersComplete() ? HeaderStop::Complete : HeaderStop::Refused;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return HeaderStop::BadLine;
        }
        // At most one space is skipped. For "A:" the start equals the line's size, which substr
        // accepts and answers with an empty value.
        std::size_t valueStart = colon + 1;
        if (valueStart < line.size() && line[valueStart] == ' ') {
            ++valueStart;
        }
        if (!OnHeader(line.substr(0, colon), line.substr(valueStart))) {
            return HeaderStop::Refused;
        }
    }
    return HeaderStop::NeedMore;
}

std::string ConnectionEx::ReadBytes(std::size_t n) {
    const std::string_view available = input.View();
    std::string bytes(available.substr(0, std::min(n, available.size())));
    input.Consume(bytes.size());
    return bytes;
}

bool ConnectionEx::OnHeadersComplete() {
    return true;
}

bool ConnectionEx::OnHeader(const std::string& /*name*/, const std::string& /*value*/) {
    return true;
}

} // namespace fwk
