/*
 * Answers queries about a log file from its path, and changes its archived state and its name.
 * Dates and size come from one statx call, whose outcome serves later queries until reset(); the
 * archived state is looked up afresh on each call. Setting that state tries the extended attribute
 * first and falls back to renameFile(), which moves the record to the new path and drops what was
 * cached for the old one. The const queries fill mutable caches, so even they must not run
 * concurrently on one record.
 */
#include "support/logging/LgLogFileInfo.h"

#include "support/logging/ConsoleLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

LgLogFileInfo::TimePoint toTimePoint(const statx_timestamp& stamp) {
    return LgLogFileInfo::TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Errors by which a file system says that it keeps no extended attributes.
bool refusesAttributes(int error) {
    return error == ENOTSUP || error == EPERM;
}

// Keeps the trailing slash so that a name can be appended directly: "/a/b.txt" gives "/a/". A bare
// name gives an empty string, and the result stays relative to the working directory.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string formatDate(LgLogFileInfo::TimePoint when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

} // namespace

LgLogFileInfo::LgLogFileInfo(std::string filePath) : filePath_(std::move(filePath)) {}

const std::string& LgLogFileInfo::fileName() const {
    if (!fileName_) {
        const auto slash = filePath_.rfind('/');
        fileName_ = slash == std::string::npos ? filePath_ : filePath_.substr(slash + 1);
    }
    return *fileName_;
}

const std::optional<LgLogFileInfo::Attributes>& LgLogFileInfo::fileAttributes() const {
    if (!attributesRead_) {
        // Set before the call, so that a failure is remembered too: a file that appears later
        // stays unseen until reset().
        attributesRead_ = true;
        struct statx info {};
        if (statx(AT_FDCWD, filePath_.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) == 0) {
            Attributes attributes;
            attributes.modificationDate = toTimePoint(info.stx_mtime);
            // The returned mask tells whether the file system really supplied a birth time;
            // without that bit stx_btime means nothing.
            attributes.creationDate = (info.stx_mask & STATX_BTIME) != 0
                                          ? toTimePoint(info.stx_btime)
                                          : attributes.modificationDate;
            attributes.size = info.stx_size;
            attributes_ = attributes;
        }
    }
    return attributes_;
}

LgLogFileInfo::TimePoint LgLogFileInfo::creationDate() const {
    const auto& attributes = fileAttributes();
    return attributes ? attributes->creationDate : TimePoint{};
}

LgLogFileInfo::TimePoint LgLogFileInfo::modificationDate() const {
    const auto& attributes = fileAttributes();
    return attributes ? attributes->modificationDate : TimePoint{};
}

std::uint64_t LgLogFileInfo::fileSize() const {
    const auto& attributes = fileAttributes();
    return attributes ? attributes->size : 0U;
}

// Negative when now lies before the creation date. With unreadable attributes it counts from the
// epoch, so the file looks decades old.
double LgLogFileInfo::age(TimePoint now) const {
    return std::chrono::duration<double>(now - creationDate()).count();
}

bool LgLogFileInfo::isArchived() const {
    // The name is tested first, which spares the system call when the mark is there.
    return fileName().find(kArchivedNameMark) != std::string::npos ||
           hasExtendedAttributeWithName(kArchivedAttributeName);
}

void LgLogFileInfo::setIsArchived(bool archived) {
    const std::string& name = fileName();
    const auto mark = name.find(kArchivedNameMark);
    if (archived) {
        if (mark != std::string::npos || hasExtendedAttributeWithName(kArchivedAttributeName)) {
            return;
        }
        if (!addExtendedAttributeWithName(kArchivedAttributeName)) {
            // Keep the mark in the name, so that it survives a restart all the same.
            const auto dot = name.rfind('.');
            // For "log-0A1B2C.txt" the dot is at 10, giving "log-0A1B2C.archived.txt". Without a
            // dot, or with one among the first four characters, the mark goes at the end.
            const auto at = dot == std::string::npos || dot < 4 ? name.size() : dot;
            // Works on a copy: name refers to the cached string, which a successful renameFile()
            // destroys.
            std::string marked = name;
            marked.insert(at, kArchivedNameMark);
            renameFile(marked);
        }
    } else {
        // Both forms of the mark are cleared, since either one alone makes isArchived() true.
        removeExtendedAttributeWithName(kArchivedAttributeName);
        if (mark != std::string::npos) {
            std::string unmarked = name;
            unmarked.erase(mark, std::strlen(kArchivedNameMark));
            renameFile(unmarked);
        }
    }
}

void LgLogFileInfo::renameFile(const std::string& newName) {
    if (newName == fileName()) {
        return;
    }
    const std::string newPath = directoryOf(filePath_) + newName;
    // Like a move, never over an existing file; where the file system cannot promise that,
    // a plain rename.
    int result =
        renameat2(AT_FDCWD, filePath_.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE);
    // These errors mean that the kernel or the file system does not know the flag. Others, such as
    // EEXIST for a name already taken, are final.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = std::rename(filePath_.c_str(), newPath.c_str());
    }
    if (result != 0) {
        logging::consoleLog("LgLogFileInfo: Error renaming file (%s): %s", fileName().c_str(),
                            std::strerror(errno));
        return;
    }
    filePath_ = newPath;
    // The cached name belongs to the old path. References obtained earlier from fileName() are
    // invalid from here on.
    reset();
}

void LgLogFileInfo::reset() {
    fileName_.reset();
    attributesRead_ = false;
    attributes_.reset();
}

bool LgLogFileInfo::hasExtendedAttributeWithName(const char* name) const {
    // A size of 0 asks only for the length of the value. The mark is stored with an empty value,
    // so 0 means present and only -1 means absent or unreadable.
    return getxattr(filePath_.c_str(), name, nullptr, 0) >= 0;
}

bool LgLogFileInfo::addExtendedAttributeWithName(const char* name) {
    if (setxattr(filePath_.c_str(), name, "", 0, 0) == 0) {
        return true;
    }
    // Saved at once, because the calls that follow may overwrite errno.
    const int error = errno;
    if (!refusesAttributes(error)) {
        logging::consoleLog("LgLogFileInfo: setxattr(%s, %s): error = %i", name, fileName().c_str(),
                            error);
    }
    return false;
}

void LgLogFileInfo::removeExtendedAttributeWithName(const char* name) {
    if (removexattr(filePath_.c_str(), name) == 0) {
        return;
    }
    const int error = errno;
    // ENODATA means that the attribute was not there, which is the state wanted;
    // setIsArchived(false) calls this without checking first.
    if (error != ENODATA && !refusesAttributes(error)) {
        logging::consoleLog("LgLogFileInfo: removexattr(%s, %s): error = %i", name,
                            fileName().c_str(), error);
    }
}

std::weak_ordering LgLogFileInfo::reverseCompareByCreationDate(const LgLogFileInfo& other) const {
    // The operands are swapped to reverse the order: if this file dates from 200 and the other
    // from 100, 100 <=> 200 is "less" and this file sorts first.
    return other.creationDate() <=> creationDate();
}

std::weak_ordering
LgLogFileInfo::reverseCompareByModificationDate(const LgLogFileInfo& other) const {
    return other.modificationDate() <=> modificationDate();
}

std::string LgLogFileInfo::description(TimePoint now) const {
    const auto& attributes = fileAttributes();
    char age[32];
    // The local buffer hides the method of the same name, hence this->.
    std::snprintf(age, sizeof age, "%.3f", this->age(now));
    std::string text = "{\n    filePath = \"" + filePath_ + "\";\n    fileName = \"" + fileName() +
                       "\";\n    fileAttributes = ";
    text += attributes ? "present" : "(null)";
    text += ";\n    creationDate = " + formatDate(creationDate()) +
            ";\n    modificationDate = " + formatDate(modificationDate()) +
            ";\n    fileSize = " + std::to_string(fileSize()) + ";\n    age = " + age +
            ";\n    isArchived = " + (isArchived() ? "YES" : "NO") + ";\n}";
    return text;
}
