#include "core/connection/UrlCoding.h"

#include "core/libcommon/StringUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fwk {

namespace {

std::size_t deliver(const std::string& result, char* out, std::size_t size) {
    const std::size_t needed = result.size() + 1;
    if (out != nullptr && needed <= size) {
        std::memcpy(out, result.c_str(), needed);
    }
    return needed;
}

// Two characters read as strtol reads them in base 16: optional blanks, a sign and an
// "0x" prefix, then as many hex digits as there are.
int pairValue(char first, char second) {
    const char pair[3] = {first, second, '\0'};
    return static_cast<int>(std::strtol(pair, nullptr, 16));
}

} // namespace

std::size_t UrlEncode(const char* text, char* out, std::size_t size) {
    return deliver(text != nullptr ? PercentEncode(text) : std::string(), out, size);
}

std::size_t UrlDecode(const char* text, char* out, std::size_t size) {
    std::string result;
    if (text != nullptr) {
        const std::size_t length = std::strlen(text);
        for (std::size_t i = 0; i < length; ++i) {
            if (text[i] != '%') {
                result += text[i];
            } else if (i + 2 < length) {
                result += static_cast<char>(pairValue(text[i + 1], text[i + 2]));
                i += 2;
            }
            // A "%" with fewer than two characters after it is dropped.
        }
    }
    return deliver(result, out, size);
}

} // namespace fwk
