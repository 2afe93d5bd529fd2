/*
 * Keeps a stream's put area over bytes_: overflow enlarges it and sync empties it. Both go through
 * resetPutArea, since setp moves the write position back to the start.
 */
#include "core/libcommon/GrowingStreamBuf.h"

#include <climits>

namespace fwk {

GrowingStreamBuf::GrowingStreamBuf() : bytes_(kInitialSize) {
    resetPutArea(0);
}

void GrowingStreamBuf::resetPutArea(std::size_t used) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    // pbump takes an int.
    while (used > 0) {
        const int step =
            used > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(used);
        pbump(step);
        used -= static_cast<std::size_t>(step);
    }
}

GrowingStreamBuf::int_type GrowingStreamBuf::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    // Counted before the resize, which can move the bytes and leave the old put pointers dangling.
    // The first time, used is 1024 and the vector grows to 2048.
    const auto used = static_cast<std::size_t>(pptr() - pbase());
    bytes_.resize(bytes_.size() * 2);
    resetPutArea(used);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int GrowingStreamBuf::sync() {
    std::string text(pbase(), pptr());
    resetPutArea(0);
    Deliver(std::move(text));
    return 0;
}

} // namespace fwk
