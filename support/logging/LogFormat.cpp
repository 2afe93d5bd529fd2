/*
 * Formats printf-style log text, with a quick reader for plain conversions and vsnprintf for
 * everything else. appendLogText first lets formatFast walk the format on a copy of the arguments,
 * collecting output in a TextOut. If that meets something it doesn't handle, the partial output is
 * thrown away and the whole text is formatted again from the untouched arguments. Text already in
 * the caller's string is kept either way.
 */
#include "support/logging/LogFormat.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace logging {
namespace {

// The length modifiers of an integer conversion. Pointer stands for "t" (ptrdiff_t) and has
// nothing to do with %p, which is accepted only with None.
enum class Length { None, Long, LongLong, Size, Max, Pointer };

// The pieces of a message gathered in a buffer on the stack and added to the string in one
// go, instead of growing the string piece by piece.
class TextOut {
public:
    // There is no flush on destruction: whoever owns this must call flush to keep the last bytes,
    // and leaving it out discards them.
    explicit TextOut(std::string& out) : out_(out) {}
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void append(const char* text, std::size_t size) {
        // With 200 bytes held, 100 more don't fit in the remaining 56, so the 200 go out first.
        // Text longer than the whole buffer then goes straight to the string; flushing before it
        // keeps the order.
        if (size > sizeof buffer_ - used_) {
            flush();
            if (size > sizeof buffer_) {
                out_.append(text, size);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, size);
        used_ += size;
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void append(const char* begin, const char* end) {
        append(begin, static_cast<std::size_t>(end - begin));
    }
    void push_back(char c) {
        if (used_ == sizeof buffer_) {
            flush();
        }
        buffer_[used_++] = c;
    }
    void flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

private:
    std::string& out_;
    std::size_t used_ = 0;
    char buffer_[256];
};

template <typename T>
void appendNumber(TextOut& out, T value, int base, bool upper) {
    // The longest decimal 64-bit value takes 20 characters with its sign, hexadecimal 16. A
    // smaller base such as 2 would need more room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    if (upper) {
        // to_chars writes lower-case letters and no terminating zero, so result.ptr is the only
        // mark of the end.
        for (char* c = digits; c < result.ptr; ++c) {
            if (*c >= 'a' && *c <= 'f') {
                *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    }
    out.append(digits, result.ptr);
}

// Reads one integer argument of the given length, signed or not.
template <bool kSigned>
void appendInteger(TextOut& out, Length length, va_list& args, int base, bool upper) {
    // Each case must read the exact type the caller passed, because va_arg with a wrong type is
    // undefined and would spoil the arguments after it. The list comes by reference so that
    // formatFast goes on from the next argument.
    if constexpr (kSigned) {
        long long value = 0;
        switch (length) {
        case Length::None:
            value = va_arg(args, int);
            break;
        case Length::Long:
            value = va_arg(args, long);
            break;
        case Length::LongLong:
            value = va_arg(args, long long);
            break;
        case Length::Size:
            value = va_arg(args, std::ptrdiff_t); // the signed type of size_t's width
            break;
        case Length::Max:
            value = va_arg(args, std::intmax_t);
            break;
        case Length::Pointer:
            value = va_arg(args, std::ptrdiff_t);
            break;
        }
        appendNumber(out, value, base, upper);
    } else {
        unsigned long long value = 0;
        switch (length) {
        case Length::None:
            // Read as unsigned int before widening, so -1 under %x prints ffffffff and not sixteen
            // digits.
            value = va_arg(args, unsigned int);
            break;
        case Length::Long:
            value = va_arg(args, unsigned long);
            break;
        case Length::LongLong:
            value = va_arg(args, unsigned long long);
            break;
        case Length::Size:
            value = va_arg(args, std::size_t);
            break;
        case Length::Max:
            value = va_arg(args, std::uintmax_t);
            break;
        case Length::Pointer:
            value = static_cast<unsigned long long>(va_arg(args, std::ptrdiff_t));
            break;
        }
        appendNumber(out, value, base, upper);
    }
}

// False when the format holds something this reader leaves to the C library.
bool formatFast(TextOut& out, const char* format, va_list& args) {
    const char* at = format;
    for (;;) {
        // Plain text up to the next percent sign is copied as a block. For "%lu items" the first
        // switch takes "l", the second "u", and the next round copies " items" and ends.
        const char* percent = std::strchr(at, '%');
        if (percent == nullptr) {
            out.append(at);
            return true;
        }
        out.append(at, percent);
        at = percent + 1;
        Length length = Length::None;
        switch (*at) {
        case 'l':
            ++at;
            length = Length::Long;
            if (*at == 'l') {
                ++at;
                length = Length::LongLong;
            }
            break;
        case 'z':
            ++at;
            length = Length::Size;
            break;
        case 'j':
            ++at;
            length = Length::Max;
            break;
        case 't':
            ++at;
            length = Length::Pointer;
            break;
        default:
            break;
        }
        // A format ending in a lone "%" yields the terminating zero here and leaves through the
        // default case, so at is never read past the end.
        const char conversion = *at++;
        switch (conversion) {
        case 'd':
        case 'i':
            appendInteger<true>(out, length, args, 10, false);
            break;
        case 'u':
            appendInteger<false>(out, length, args, 10, false);
            break;
        case 'x':
        case 'X':
            appendInteger<false>(out, length, args, 16, conversion == 'X');
            break;
        case 's':
            if (length != Length::None) {
                return false; // wide text
            }
            // A null text would be undefined for strlen, so it is replaced by the words that glibc
            // prints.
            if (const char* text = va_arg(args, const char*)) {
                out.append(text);
            } else {
                out.append("(null)");
            }
            break;
        case 'c':
            if (length != Length::None) {
                return false;
            }
            // A char passed through variable arguments arrives as an int, so it has to be read as
            // one.
            out.push_back(static_cast<char>(va_arg(args, int)));
            break;
        case 'p':
            if (length != Length::None) {
                return false;
            }
            if (const void* pointer = va_arg(args, const void*)) {
                out.append("0x");
                appendNumber(out, reinterpret_cast<std::uintptr_t>(pointer), 16, false);
            } else {
                out.append("(nil)");
            }
            break;
        case '%':
            if (length != Length::None) {
                return false;
            }
            out.push_back('%');
            break;
        // "%5d" ends here on the "5" and "%.3f" on the ".". Earlier pieces may already be in the
        // output and arguments used up, so the caller has to start over.
        default:
            // Flags, width, precision, floating point, other lengths, or a broken format.
            return false;
        }
    }
}

} // namespace

std::string formatLogText(const char* format, va_list args) {
    std::string text;
    text.reserve(256);
    appendLogText(text, format, args);
    return text;
}

void appendLogText(std::string& out, const char* format, va_list args) {
    const std::size_t start = out.size();
    // The fast reader works on a copy, so that the C library can start afresh from args.
    va_list work;
    // The local copy is also what a va_list& can bind to where va_list is an array type, since a
    // parameter of that type is really a pointer.
    va_copy(work, args);
    TextOut pieces(out);
    const bool done = formatFast(pieces, format, work);
    va_end(work);
    if (done) {
        pieces.flush();
        return;
    }
    // Removes what the reader had already passed on: 300 plain characters before a "%5d" went
    // straight into out and would otherwise appear twice. Bytes still held in pieces are dropped
    // unflushed.
    out.resize(start);
    char buffer[512];
    va_list again;
    // Must be taken before the first vsnprintf, which uses up args; the second attempt needs the
    // arguments from the start.
    va_copy(again, args);
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
    // The count leaves out the terminating zero, so 511 characters still fit and 512 don't. An
    // error or an empty result adds nothing.
    if (needed > 0 && static_cast<std::size_t>(needed) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(needed));
    } else if (needed > 0) {
        // Grows the string to the exact length now known, so a text of 600 characters is written
        // in place with a limit of 601.
        out.resize(start + static_cast<std::size_t>(needed));
        // Written with its terminating zero into the byte past the end, which out holds.
        std::vsnprintf(out.data() + start, static_cast<std::size_t>(needed) + 1, format, again);
    }
    va_end(again);
}

} // namespace logging
