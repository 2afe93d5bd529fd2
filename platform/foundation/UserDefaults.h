#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The application's persistent key-value store of settings: an INI file kept through
// QSettings. Values are texts; the file may hold an enciphered password digest, so it is
// made readable by its owner only. Main thread only.
class UserDefaults final {
public:
    // A store on the given INI file. The file and its folder are created on the first write.
    explicit UserDefaults(std::string filePath);
    ~UserDefaults();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The text stored under the key, or nothing when the key holds no value.
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const;

    // Stores the text under the key. The file is written when the event loop next runs,
    // at sync() or when the store is destroyed.
    void setString(std::string_view key, std::string_view value);

    void remove(std::string_view key);

    // Writes pending changes to the file now; false when the file could not be written.
    bool sync();

    [[nodiscard]] const std::string& filePath() const { return itsFilePath; }

    // "quorvane/quorvane.ini" under the user's XDG configuration folder.
    [[nodiscard]] static std::string defaultFilePath();

    // The process-wide store, made on first use on the default file.
    static UserDefaults& standard();

    // Replaces the process-wide store (tests point it at a temporary file); null makes the
    // next standard() call open the default file again. The old store is synced and freed.
    static void setStandard(std::unique_ptr<UserDefaults> defaults);

private:
    void prepareWrite();

    class Impl;
    std::string itsFilePath;
    std::unique_ptr<Impl> itsImpl;
};

} // namespace platform
