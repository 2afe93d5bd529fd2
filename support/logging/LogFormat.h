#pragma once

#include <cstdarg>
#include <string>

namespace logging {

// The printf text of a log message, made without the C library for the conversions that log
// sites use (%s, %c, %p, %% and the integer conversions d, i, u, x and X with the length
// modifiers l, ll, z, j and t, without flags, width or precision); any other format is left to
// vsnprintf, from the start. The text is the same as vsnprintf's either way. args is consumed.
std::string formatLogText(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The same text appended to out.
void appendLogText(std::string& out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

} // namespace logging
