#pragma once

#include "support/logging/LgLogFileManager.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {
class SerialQueue;
}

// Log files named "log-" + six upper-case hexadecimal characters + ".txt" in one folder,
// by default the application's log folder in the XDG state folder. Owned by a std::shared_ptr.
class LgLogFileManagerDefault final : public LgLogFileManager,
                                      public std::enable_shared_from_this<LgLogFileManagerDefault> {
public:
    // An empty directory selects defaultLogsDirectory().
    explicit LgLogFileManagerDefault(std::string logsDirectory = {});
    // Waits until the files deleted before are released.
    ~LgLogFileManagerDefault() override;

    LgLogFileManagerDefault(const LgLogFileManagerDefault&) = delete;
    LgLogFileManagerDefault& operator=(const LgLogFileManagerDefault&) = delete;

    // $XDG_STATE_HOME/quorvane/log, or ~/.local/state/quorvane/log when XDG_STATE_HOME is not
    // set (or not absolute), or the temporary folder's quorvane/log without a home folder.
    [[nodiscard]] static std::string defaultLogsDirectory();

    // Created, with missing parents, whenever it is asked for and does not exist.
    [[nodiscard]] std::string logsDirectory() override;

    // "log-", at least 10 characters, the 5th to 10th among "0123456789ABCDEF".
    [[nodiscard]] static bool isLogFile(std::string_view fileName);

    [[nodiscard]] std::vector<std::string> unsortedLogFilePaths() override;
    [[nodiscard]] std::vector<std::string> unsortedLogFileNames() override;
    [[nodiscard]] std::vector<LgLogFileInfo> unsortedLogFileInfos() override;
    [[nodiscard]] std::vector<std::string> sortedLogFilePaths() override;
    [[nodiscard]] std::vector<std::string> sortedLogFileNames() override;
    [[nodiscard]] std::vector<LgLogFileInfo> sortedLogFileInfos() override;

    [[nodiscard]] std::optional<std::string> createNewLogFile() override;

    // Keeps the file in use and the newest maximumNumberOfLogFiles archived files. The files go
    // from the folder at once; freeing their storage is left to a queue of the manager's own.
    void deleteOldLogFiles();

    // Six random upper-case hexadecimal characters.
    [[nodiscard]] static std::string generateShortUUID();

    [[nodiscard]] std::uint64_t maximumNumberOfLogFiles() const override;
    // A changed value queues deleteOldLogFiles() on the logging queue and returns at once.
    void setMaximumNumberOfLogFiles(std::uint64_t count) override;

private:
    void deleteFile(const std::string& path);

    std::atomic<std::uint64_t> maximumNumberOfLogFiles_{5};
    const std::string logsDirectory_;
    // Made at the first deletion; deleteOldLogFiles runs on the logging queue and on the
    // logger's queue alike.
    std::once_flag releaseQueueMade_;
    std::unique_ptr<platform::SerialQueue> releaseQueue_;
};
