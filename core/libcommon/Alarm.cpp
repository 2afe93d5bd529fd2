/*
 * Builds the report text of an alarm and writes it to the log. The constructor formats the text
 * once and keeps it, so the member Report just writes it, while the static Report formats and
 * writes without making an Alarm. Both end in writeReport.
 */
#include "core/libcommon/Alarm.h"

#include "core/libcommon/SyslogStream.h"

#include <charconv>
#include <ostream>

namespace fwk {

namespace {

std::string decimal(std::uint32_t value) {
    // The largest 32-bit value has ten digits, so the conversion cannot run out of room.
    char digits[16] = {};
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    return std::string(digits, result.ptr);
}

void writeReport(std::uint32_t level, const std::string& text) {
    SyslogStream& log = Syslog();
    log << SyslogLevel{static_cast<int>(level)} << text << '\n';
    log.flush();
}

} // namespace

const std::string& ModuleName() {
    static const std::string name = "FWK";
    return name;
}

// text_ has to be initialized after file_ and line_, as their declaration order ensures: it reads
// the member file_ because the parameter has been moved from.
Alarm::Alarm(std::uint32_t level, std::uint32_t code, std::string file, std::uint32_t line,
             const std::string& module, const std::string& message)
    : code_(code), level_(level), file_(std::move(file)), line_(line),
      text_(FormatText(code, file_, line, module, message)) {}

std::string Alarm::FormatText(std::uint32_t code, const std::string& file, std::uint32_t line,
                              const std::string& module, const std::string& message) {
    std::string codeText = decimal(code);
    // Code 7 becomes 0007, while 12345 keeps its five digits.
    if (codeText.size() < 4) {
        codeText.insert(0, 4 - codeText.size(), '0');
    }
    return module + "-" + codeText + ": (" + file + ":" + decimal(line) + ") " + message;
}

void Alarm::Report() const {
    writeReport(level_, text_);
}

void Alarm::Report(std::uint32_t level, std::uint32_t code, const std::string& file,
                   std::uint32_t line, const std::string& module, const std::string& message) {
    writeReport(level, FormatText(code, file, line, module, message));
}

std::ostream& operator<<(std::ostream& out, const Alarm& alarm) {
    return out << alarm.Text();
}

} // namespace fwk
