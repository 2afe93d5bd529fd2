#pragma once

#include "support/logging/LgLogFileInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Decides where the log files live, how they are named, which files of the folder count as
// log files and how many old ones are kept. Sorted listings put the newest creation first.
class LgLogFileManager {
public:
    virtual ~LgLogFileManager() = default;

    [[nodiscard]] virtual std::string logsDirectory() = 0;

    [[nodiscard]] virtual std::vector<std::string> unsortedLogFilePaths() = 0;
    [[nodiscard]] virtual std::vector<std::string> unsortedLogFileNames() = 0;
    [[nodiscard]] virtual std::vector<LgLogFileInfo> unsortedLogFileInfos() = 0;
    [[nodiscard]] virtual std::vector<std::string> sortedLogFilePaths() = 0;
    [[nodiscard]] virtual std::vector<std::string> sortedLogFileNames() = 0;
    [[nodiscard]] virtual std::vector<LgLogFileInfo> sortedLogFileInfos() = 0;

    // Creates a new, empty log file and returns its path; nullopt when none could be made.
    [[nodiscard]] virtual std::optional<std::string> createNewLogFile() = 0;

    // How many archived files the folder keeps besides the file in use; 0 keeps every file.
    [[nodiscard]] virtual std::uint64_t maximumNumberOfLogFiles() const = 0;
    virtual void setMaximumNumberOfLogFiles(std::uint64_t count) = 0;

    // Told the path of a file just archived: taken out of use at start-up, or rolled.
    virtual void didArchiveLogFile(const std::string& /*logFilePath*/) {}
    virtual void didRollAndArchiveLogFile(const std::string& /*logFilePath*/) {}
};
