#pragma once

#include <QString>

#include <cstdint>
#include <map>

namespace notifications {

// One tone of the fixed tone table: its id, the name the user sees and its sound file.
class VXTone final {
public:
    VXTone(std::uint32_t toneID, QString name, QString filename, QString filetype);

    // The table, built once per process: ids 1 to 6.
    [[nodiscard]] static const std::map<std::uint32_t, VXTone>& tones();
    // Null for an id without an entry.
    [[nodiscard]] static const VXTone* toneWithID(std::uint32_t toneID);

    // Negative, 0 or positive. The localised "Classic" sorts before every other name; the
    // rest by name.
    [[nodiscard]] int compare(const VXTone& other) const;

    [[nodiscard]] std::uint32_t toneID() const { return toneID_; }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& filename() const { return filename_; }
    [[nodiscard]] const QString& filetype() const { return filetype_; }

private:
    std::uint32_t toneID_ = 0;
    QString name_;
    QString filename_;
    QString filetype_;
};

} // namespace notifications
