#include "ui/quorvane/notifications/QtSystemSounds.h"

#include "ui/common/InstanceFolders.h"
#include "ui/quorvane/notifications/ToneSynthesiser.h"
#include "ui/quorvane/notifications/VXTone.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace notifications {

namespace {

// How long going away waits for sounds that are still being read.
constexpr int kLoadWaitMs = 3000;

} // namespace

QtSystemSounds::QtSystemSounds() = default;

QtSystemSounds::~QtSystemSounds() {
    // The multimedia library reads sounds on a thread of its own and, at process exit, waits
    // for that thread under a lock the thread itself needs: a sound still being read then
    // hangs the exit. Let every sound finish reading first.
    QElapsedTimer waited;
    waited.start();
    const auto loading = [this] {
        for (const auto& [id, sound] : effects_) {
            if (sound->status() == QSoundEffect::Loading) {
                return true;
            }
        }
        return false;
    };
    while (loading() && waited.elapsed() < kLoadWaitMs && QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

QString QtSystemSounds::folder() const {
    return folder_ != nullptr && folder_->isValid() ? folder_->path() : QString();
}

std::uint32_t QtSystemSounds::createSound(const VXTone& tone) {
    const QByteArray wav = ToneSynthesiser::wavFile(tone.filename());
    if (wav.isEmpty()) {
        return 0;
    }
    if (folder_ == nullptr) {
        // Named for its owner: one left by a crash is swept at the next start.
        folder_ = std::make_unique<QTemporaryDir>(ui::InstanceFolders::pattern(
            QDir::cleanPath(QDir::tempPath()), QStringLiteral("tones")));
    }
    if (!folder_->isValid()) {
        return 0;
    }
    const QString path = folder_->filePath(tone.filename() + QLatin1Char('.') + tone.filetype());
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(wav) != wav.size()) {
            file.remove();
            return 0;
        }
    }
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(path));
    const std::uint32_t id = nextId_++;
    effects_.emplace(id, std::move(effect));
    return id;
}

void QtSystemSounds::play(std::uint32_t soundId) {
    if (QSoundEffect* const sound = effect(soundId)) {
        sound->play();
    }
}

void QtSystemSounds::dispose(std::uint32_t soundId) {
    effects_.erase(soundId);
}

QSoundEffect* QtSystemSounds::effect(std::uint32_t soundId) const {
    const auto found = effects_.find(soundId);
    return found == effects_.end() ? nullptr : found->second.get();
}

} // namespace notifications
