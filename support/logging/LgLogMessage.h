#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// One message on its way to the loggers; immutable once built and shared between them.
class LgLogMessage final {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Options bits: keep an own copy of the file path / of the function name.
    static constexpr int kCopyFile = 1;
    static constexpr int kCopyFunction = 2;

    // Takes the thread number, queue label and thread name from the calling thread. Without
    // the copy options, file and function must outlive the message (string literals do).
    LgLogMessage(std::string logMsg, int level, int flag, int context, const char* file,
                 const char* function, int line, std::optional<std::string> tag, int options,
                 TimePoint timestamp = std::chrono::system_clock::now());

    LgLogMessage(const LgLogMessage&) = delete;
    LgLogMessage& operator=(const LgLogMessage&) = delete;

    // The whole "loglevel" mask at the time of the call.
    [[nodiscard]] int logLevel() const noexcept { return logLevel_; }
    [[nodiscard]] int logFlag() const noexcept { return logFlag_; }
    [[nodiscard]] int logContext() const noexcept { return logContext_; }
    [[nodiscard]] const std::string& logMsg() const noexcept { return logMsg_; }
    // Hands the text back to the message's maker, so that its storage serves the next message;
    // only once no logger uses the message any more.
    [[nodiscard]] std::string takeLogMsg() && noexcept { return std::move(logMsg_); }
    [[nodiscard]] TimePoint timestamp() const noexcept { return timestamp_; }
    [[nodiscard]] const char* file() const noexcept { return file_; }
    [[nodiscard]] const char* function() const noexcept { return function_; }
    [[nodiscard]] int lineNumber() const noexcept { return lineNumber_; }
    [[nodiscard]] std::uint32_t machThreadID() const noexcept { return machThreadID_; }
    [[nodiscard]] const std::optional<std::string>& queueLabel() const noexcept {
        return queueLabel_;
    }
    [[nodiscard]] const std::string& threadName() const noexcept { return threadName_; }
    [[nodiscard]] const std::optional<std::string>& tag() const noexcept { return tag_; }
    [[nodiscard]] int options() const noexcept { return options_; }

    // The thread number as lower-case hexadecimal.
    [[nodiscard]] std::string threadID() const;

    // The file path's last component without its extension; nullopt without a path.
    [[nodiscard]] std::optional<std::string> fileName() const;

    [[nodiscard]] std::optional<std::string> methodName() const;

    // fileName() of any path.
    [[nodiscard]] static std::optional<std::string> fileNameOfPath(const char* path);

private:
    int logLevel_ = 0;
    int logFlag_ = 0;
    int logContext_ = 0;
    std::string logMsg_;
    TimePoint timestamp_;
    const char* file_ = nullptr;
    const char* function_ = nullptr;
    int lineNumber_ = 0;
    std::uint32_t machThreadID_ = 0;
    std::optional<std::string> queueLabel_;
    std::string threadName_;
    std::optional<std::string> tag_;
    int options_ = 0;
    std::string fileStorage_;
    std::string functionStorage_;
};
