#include "core/libcommon/ObservableStream.h"

namespace fwk {

void ObservableStream::ObservableStreamBuf::Deliver(std::string text) {
    // A flush with nothing written (std::flush after std::endl, say) has no line to hand out.
    if (text.empty()) {
        return;
    }
    if (indent == 0) {
        lines.Emit(text);
        return;
    }
    const std::string padding(static_cast<std::size_t>(indent), ' ');
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        std::string line = start == 0 ? std::string() : padding;
        line.append(text, start, end + 1 - start);
        lines.Emit(line);
        start = end + 1;
    }
    if (start < text.size()) {
        lines.Emit(text.substr(start));
    }
}

ObservableStream::ObservableStream() : std::ostream(nullptr) {
    rdbuf(&buffer_);
}

} // namespace fwk
