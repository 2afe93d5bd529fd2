/*
 * Makes a private folder on the first request for a path and hands out unique file names inside
 * it. The member path_ is both the folder's name and the sign that it exists, and the mutex guards
 * it so that two threads asking first make one folder.
 */
#include "support/webrequests/WRStagingFolder.h"

#include "platform/foundation/Paths.h"

#include <QUuid>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webrequests {

WRStagingFolder::~WRStagingFolder() {
    // An empty path_ means that no folder was made, so there is nothing to remove.
    if (!path_.empty()) {
        // Only an empty folder goes: whatever is still inside was kept on purpose.
        (void)::rmdir(path_.c_str());
    }
}

std::string WRStagingFolder::newFilePath() {
    const std::lock_guard lock(mutex_);
    if (path_.empty()) {
        const std::string parent = platform::Paths::TemporaryFolder();
        (void)platform::Paths::MakeFolder(parent);
        // mkdtemp writes the chosen letters over the six X's in place, so this string names the
        // real folder afterwards.
        std::string pattern = parent + "WRHTTPRequest-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            // mkdtemp asks for 0700, which a umask may only narrow; say it exactly anyway.
            (void)::chmod(pattern.c_str(), 0700);
            path_ = pattern + "/";
        } else {
            // path_ stays empty here, so the next call tries to make the folder again.
            return parent + "WRHTTPRequest-unavailable/" +
                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        }
    }
    return path_ + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool WRStagingFolder::holds(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    // path_ ends in "/", so a sibling whose name merely begins the same does not match, and the
    // size test rules out the folder itself.
    return !path_.empty() && path.size() > path_.size() && path.starts_with(path_);
}

std::string WRStagingFolder::path() const {
    const std::lock_guard lock(mutex_);
    return path_;
}

std::FILE* WRStagingFolder::openPrivateFile(const std::string& path, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed by hand.
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

} // namespace webrequests
