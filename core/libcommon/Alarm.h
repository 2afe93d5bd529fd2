#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

namespace fwk {

// The framework's module name, written at the head of its alarms.
[[nodiscard]] const std::string& ModuleName();

// An error with a formatted report: module, "-", the code as at least four digits, ": ",
// then "(file:line) " and the message.
class Alarm : public std::exception {
public:
    Alarm(std::uint32_t level, std::uint32_t code, std::string file, std::uint32_t line,
          const std::string& module, const std::string& message);

    [[nodiscard]] const char* what() const noexcept override { return text_.c_str(); }
    [[nodiscard]] virtual std::string Text() const { return text_; }
    [[nodiscard]] virtual std::uint32_t Code() const { return code_; }
    [[nodiscard]] std::uint32_t Level() const { return level_; }
    [[nodiscard]] const std::string& File() const { return file_; }
    [[nodiscard]] std::uint32_t Line() const { return line_; }

    // Writes the text and a newline to the global log stream at the alarm's level, then
    // flushes.
    void Report() const;
    static void Report(std::uint32_t level, std::uint32_t code, const std::string& file,
                       std::uint32_t line, const std::string& module, const std::string& message);

    [[nodiscard]] static std::string FormatText(std::uint32_t code, const std::string& file,
                                                std::uint32_t line, const std::string& module,
                                                const std::string& message);

private:
    std::uint32_t code_ = 0;
    std::uint32_t level_ = 0;
    std::string file_;
    std::uint32_t line_ = 0;
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const Alarm& alarm);

} // namespace fwk
