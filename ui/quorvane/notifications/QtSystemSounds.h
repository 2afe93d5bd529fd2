#pragma once

#include "ui/quorvane/notifications/NotificationPorts.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

class QSoundEffect;

namespace notifications {

// The tones through Qt Multimedia's sound effects. Each tone's synthesised WAV file is
// written once into a private folder of our own (made exclusively, mode 0700, removed with
// this object), since a sound effect plays from a file. Main thread only.
class QtSystemSounds final : public SystemSounds {
public:
    QtSystemSounds();
    ~QtSystemSounds() override;
    QtSystemSounds(const QtSystemSounds&) = delete;
    QtSystemSounds& operator=(const QtSystemSounds&) = delete;

    [[nodiscard]] std::uint32_t createSound(const VXTone& tone) override;
    void play(std::uint32_t soundId) override;
    void dispose(std::uint32_t soundId) override;

    // The private folder, empty when it could not be made.
    [[nodiscard]] QString folder() const;
    [[nodiscard]] QSoundEffect* effect(std::uint32_t soundId) const;

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::map<std::uint32_t, std::unique_ptr<QSoundEffect>> effects_;
    std::uint32_t nextId_ = 1;
};

} // namespace notifications
