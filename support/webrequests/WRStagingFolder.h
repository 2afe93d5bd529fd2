#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace webrequests {

// A folder only its user may enter (0700) under the temporary folder, for the files a request
// writes on its way: downloads before they reach their destination, request bodies streamed
// from disk. Made when the first path is asked for; shared by the requests whose paths point
// into it (a copy of a request takes its paths). When the last holder lets it go it is removed,
// once empty: a file kept there on purpose (a partial download to resume) keeps it.
class WRStagingFolder final {
public:
    WRStagingFolder() = default;
    ~WRStagingFolder();
    WRStagingFolder(const WRStagingFolder&) = delete;
    WRStagingFolder& operator=(const WRStagingFolder&) = delete;

    // A new file path inside the folder, which is made now when it does not exist yet. When it
    // cannot be made the path still names it, so that opening the file fails with that path.
    [[nodiscard]] std::string newFilePath();
    // Whether the path names a file inside this folder.
    [[nodiscard]] bool holds(const std::string& path) const;
    // The folder (ending in "/"); empty until the first path was asked for.
    [[nodiscard]] std::string path() const;

    // Opens the file for writing, created readable and writable by its user only (0600) when it
    // does not exist, emptied unless appending; null (errno set) on failure.
    [[nodiscard]] static std::FILE* openPrivateFile(const std::string& path, bool append);

private:
    mutable std::mutex mutex_;
    std::string path_;
};

} // namespace webrequests
