#pragma once

#include <cstdarg>
#include <string>

namespace logging {

// The platform's console log: one line on standard error, prefixed by the local time, the
// process name, its number and the thread number. The macro writes here when the logging
// core is not in use, and the loggers report their own failures here: a logger must never
// log through the macro, which would wait for the logger itself.
void consoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleLogv(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace logging
