#include "support/logging/LogFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Ours(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Ours(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = logging::formatLogText(format, args);
    va_end(args);
    return text;
}

std::string Libc(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Libc(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[8192];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof buffer
               ? std::string(buffer, static_cast<std::size_t>(n))
               : std::string("(too long for the test)");
}

// Each case is formatted by both and must give the C library's text exactly, whether the fast
// reader handles the format or hands it back.
#define SAME(...) EXPECT_EQ(Ours(__VA_ARGS__), Libc(__VA_ARGS__))

TEST(LogFormat, GivesTheCLibrarysText) {
    // Volatile, so that the compiler cannot see the null that the C library is handed.
    const char* volatile nothing = nullptr;
    int local = 0;
    SAME("plain text");
    EXPECT_EQ(Ours("%s", ""), "");
    SAME("%s(%d): Function %s does not exist!", "size_t api::VX_CallFunction(const char *, void *)",
         1434, "Service/0x1/Get");
    SAME("%d %d %d %i", 0, -1, INT_MIN, INT_MAX);
    SAME("%u %x %X", UINT_MAX, 0xbeefu, 0xbeefu);
    SAME("%ld %lu %lx", LONG_MIN, ULONG_MAX, 255ul);
    SAME("%lld %llu %llx %llX", LLONG_MIN, ULLONG_MAX, 0xabcdefULL, 0xabcdefULL);
    SAME("%zu %zd %zx", SIZE_MAX, static_cast<std::ptrdiff_t>(-3), std::size_t{4096});
    SAME("%jd %ju %td", INTMAX_MIN, UINTMAX_MAX, static_cast<std::ptrdiff_t>(-7));
    SAME("[%s] [%c] [%%] [%p] [%p]", nothing, 'x', static_cast<void*>(&local),
         static_cast<void*>(nullptr));
    SAME("100%% done, %s", "ok");
    // Handed to the C library: flags, width, precision, floating point, short lengths.
    SAME("%5d|%-5s|%05.1f|%.3s|%hu|%+d|%#x", 42, "ab", 3.14159, "abcdef",
         static_cast<unsigned short>(65535), 7, 255u);
    SAME("%s and then %f", "text", 2.5);
    SAME("%*d", 6, 12);
    const std::string longText(3000, 'y');
    SAME("%s %.2f", longText.c_str(), 1.0);
    EXPECT_EQ(Ours("%s", longText.c_str()), longText);
}

} // namespace
