#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

// Describes one log file on disk. The file's attributes are read once, on first need, and
// cached. Not thread-safe: one record is used by one queue at a time.
//
// The archived mark is the extended attribute "user.logging.log.archived". Where the file
// system refuses extended attributes, the mark is kept in the name instead: "log-XXXXXX.txt"
// becomes "log-XXXXXX.archived.txt", which still counts as a log file.
class LgLogFileInfo final {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr const char* kArchivedAttributeName = "user.logging.log.archived";
    static constexpr const char* kArchivedNameMark = ".archived";

    struct Attributes {
        // The file's birth time where the file system keeps one, else its modification time.
        TimePoint creationDate;
        TimePoint modificationDate;
        std::uint64_t size = 0;
    };

    explicit LgLogFileInfo(std::string filePath);

    [[nodiscard]] const std::string& filePath() const noexcept { return filePath_; }
    [[nodiscard]] const std::string& fileName() const;
    // nullopt when the file's attributes cannot be read.
    [[nodiscard]] const std::optional<Attributes>& fileAttributes() const;
    // The epoch when the attributes cannot be read.
    [[nodiscard]] TimePoint creationDate() const;
    [[nodiscard]] TimePoint modificationDate() const;
    [[nodiscard]] std::uint64_t fileSize() const;

    // Seconds since the creation date.
    [[nodiscard]] double age(TimePoint now) const;

    [[nodiscard]] bool isArchived() const;
    void setIsArchived(bool archived);

    // Moves the file to another name in the same folder, never over an existing file. On
    // failure the record keeps its path.
    void renameFile(const std::string& newName);

    // Forgets the cached name and attributes (the size is read again with them).
    void reset();

    [[nodiscard]] bool hasExtendedAttributeWithName(const char* name) const;
    // False when the attribute could not be set; failures other than the file system refusing
    // extended attributes are reported on the console.
    bool addExtendedAttributeWithName(const char* name);
    void removeExtendedAttributeWithName(const char* name);

    [[nodiscard]] bool operator==(const LgLogFileInfo& other) const noexcept {
        return filePath_ == other.filePath_;
    }

    // Newer first: "less" means that this file was created (modified) later.
    [[nodiscard]] std::weak_ordering reverseCompareByCreationDate(const LgLogFileInfo& other) const;
    [[nodiscard]] std::weak_ordering
    reverseCompareByModificationDate(const LgLogFileInfo& other) const;

    [[nodiscard]] std::string description(TimePoint now) const;

private:
    std::string filePath_;
    mutable std::optional<std::string> fileName_;
    mutable bool attributesRead_ = false;
    mutable std::optional<Attributes> attributes_;
};
