#include "support/logging/LgLogFileManagerDefault.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Paths.h"
#include "support/logging/ConsoleLog.h"
#include "support/logging/LgLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameDraws = 1000;

} // namespace

LgLogFileManagerDefault::LgLogFileManagerDefault(std::string logsDirectory)
    : logsDirectory_(logsDirectory.empty() ? defaultLogsDirectory() : std::move(logsDirectory)) {}

LgLogFileManagerDefault::~LgLogFileManagerDefault() = default;

std::string LgLogFileManagerDefault::defaultLogsDirectory() {
    std::string folder = platform::Paths::LogFolder();
    folder.pop_back(); // no trailing "/", like a directory given by a caller
    return folder;
}

std::string LgLogFileManagerDefault::logsDirectory() {
    std::error_code error;
    // Log lines can tell much about the user: the folder is the owner's alone.
    if (!fs::is_directory(logsDirectory_, error) && !platform::Paths::MakeFolder(logsDirectory_)) {
        logging::consoleLog("LgFileLogManagerDefault: Error creating logsDirectory: %s",
                            std::strerror(errno));
    }
    return logsDirectory_;
}

bool LgLogFileManagerDefault::isLogFile(std::string_view fileName) {
    if (fileName.size() < 10 || fileName.substr(0, 4) != "log-") {
        return false;
    }
    return std::all_of(fileName.begin() + 4, fileName.begin() + 10,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::vector<std::string> LgLogFileManagerDefault::unsortedLogFilePaths() {
    const std::string directory = logsDirectory();
    std::vector<std::string> paths;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isLogFile(name)) {
            paths.push_back(it->path().string());
        }
    }
    return paths;
}

std::vector<std::string> LgLogFileManagerDefault::unsortedLogFileNames() {
    std::vector<std::string> names;
    for (const auto& path : unsortedLogFilePaths()) {
        names.push_back(fs::path(path).filename().string());
    }
    return names;
}

std::vector<LgLogFileInfo> LgLogFileManagerDefault::unsortedLogFileInfos() {
    std::vector<LgLogFileInfo> infos;
    for (auto& path : unsortedLogFilePaths()) {
        infos.emplace_back(std::move(path));
    }
    return infos;
}

std::vector<LgLogFileInfo> LgLogFileManagerDefault::sortedLogFileInfos() {
    std::vector<LgLogFileInfo> infos = unsortedLogFileInfos();
    // Creation times come from a coarse clock, so a file rolled and its successor may share
    // one: then the file still in use (not archived) counts as the newer, and after that the
    // later modification.
    std::stable_sort(infos.begin(), infos.end(),
                     [](const LgLogFileInfo& a, const LgLogFileInfo& b) {
                         if (const auto order = a.reverseCompareByCreationDate(b); order != 0) {
                             return order < 0;
                         }
                         const bool aArchived = a.isArchived();
                         if (aArchived != b.isArchived()) {
                             return !aArchived;
                         }
                         return a.reverseCompareByModificationDate(b) < 0;
                     });
    return infos;
}

std::vector<std::string> LgLogFileManagerDefault::sortedLogFilePaths() {
    std::vector<std::string> paths;
    for (const auto& info : sortedLogFileInfos()) {
        paths.push_back(info.filePath());
    }
    return paths;
}

std::vector<std::string> LgLogFileManagerDefault::sortedLogFileNames() {
    std::vector<std::string> names;
    for (const auto& info : sortedLogFileInfos()) {
        names.push_back(info.fileName());
    }
    return names;
}

std::optional<std::string> LgLogFileManagerDefault::createNewLogFile() {
    const std::string directory = logsDirectory();
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        const std::string path = directory + "/log-" + generateShortUUID() + ".txt";
        // Exclusive creation: an existing file of that name means drawing again.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            deleteOldLogFiles();
            return path;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void LgLogFileManagerDefault::deleteOldLogFiles() {
    const std::uint64_t keep = maximumNumberOfLogFiles_.load();
    if (keep == 0) {
        return;
    }
    std::vector<LgLogFileInfo> infos = sortedLogFileInfos();
    auto archived = infos.begin();
    if (archived != infos.end() && !archived->isArchived()) {
        ++archived; // the file in use is neither counted nor deleted
    }
    const auto count = static_cast<std::uint64_t>(infos.end() - archived);
    if (count <= keep) {
        return;
    }
    for (auto it = archived + static_cast<std::ptrdiff_t>(keep); it != infos.end(); ++it) {
        deleteFile(it->filePath());
    }
}

void LgLogFileManagerDefault::deleteFile(const std::string& path) {
    // A rolled file went through to the disk, and freeing its storage can make the unlink wait
    // for the device (milliseconds) while the next message waits behind it. With a handle of its
    // own still open the unlink only takes the name away; the storage is freed when the handle
    // is closed, here on a queue of the manager's own.
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    std::error_code ignored;
    fs::remove(path, ignored);
    if (fd < 0) {
        return;
    }
    std::call_once(releaseQueueMade_, [this] {
        releaseQueue_ = std::make_unique<platform::SerialQueue>("logging.core.fileManager.release");
    });
    releaseQueue_->async([fd] { ::close(fd); });
}

std::string LgLogFileManagerDefault::generateShortUUID() {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 15);
    std::string text(6, '0');
    for (char& c : text) {
        c = kDigits[digit(random)];
    }
    return text;
}

std::uint64_t LgLogFileManagerDefault::maximumNumberOfLogFiles() const {
    return maximumNumberOfLogFiles_.load();
}

void LgLogFileManagerDefault::setMaximumNumberOfLogFiles(std::uint64_t count) {
    if (maximumNumberOfLogFiles_.exchange(count) == count) {
        return;
    }
    LgLog::loggingQueue().async([self = shared_from_this()] { self->deleteOldLogFiles(); });
}
