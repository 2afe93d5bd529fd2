/*
 * Keeps a fixed table of tones and looks one up by id. toneWithID searches the map that tones()
 * builds on its first call, so the pointer it returns points into that static map and the caller
 * must not delete it. compare supplies an order for listing tones.
 */
#include "ui/quorvane/notifications/VXTone.h"

#include "ui/common/LocalizedStrings.h"

#include <utility>

namespace notifications {

VXTone::VXTone(std::uint32_t toneID, QString name, QString filename, QString filetype)
    : toneID_(toneID), name_(std::move(name)), filename_(std::move(filename)),
      filetype_(std::move(filetype)) {}

const std::map<std::uint32_t, VXTone>& VXTone::tones() {
    // A function-local static: built once, thread-safely, and never changed.
    static const std::map<std::uint32_t, VXTone> table = [] {
        std::map<std::uint32_t, VXTone> built;
        const auto add = [&built](std::uint32_t id, const char* name, const char* file) {
            built.emplace(id, VXTone(id, QString::fromUtf8(name), QString::fromUtf8(file),
                                     QStringLiteral("wav")));
        };
        add(1, "Classic", "sound_message_original");
        add(2, "Beep 1", "sound_beep_1");
        add(3, "Beep 2", "sound_beep_2");
        add(4, "Droplet", "sound_group_join");
        add(5, "Squeak", "sound_group_leave");
        add(6, "Ring", "sound_ring");
        return built;
    }();
    return table;
}

const VXTone* VXTone::toneWithID(std::uint32_t toneID) {
    const auto& table = tones();
    const auto found = table.find(toneID);
    return found == table.end() ? nullptr : &found->second;
}

// The name comparison decides when both names or neither equal the localised word, so two such
// tones give 0. With "Classic" as that word, "Beep 2" against it gives 1, although B sorts before
// C.
int VXTone::compare(const VXTone& other) const {
    const QString classic = ui::LocalizedString("Classic");
    const bool mine = name_ == classic;
    const bool theirs = other.name_ == classic;
    if (mine && !theirs) {
        return -1;
    }
    if (theirs && !mine) {
        return 1;
    }
    return QString::compare(name_, other.name_);
}

} // namespace notifications
