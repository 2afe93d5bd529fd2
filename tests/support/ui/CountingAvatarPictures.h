#pragma once

// Header-only: the window tests of several areas use it, each linking the user interface
// libraries it needs.

#include "core/api/ApiAvatarCache.h"
#include "ui/common/AvatarPictureCache.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <string>
#include <thread>

namespace qvtest {

// The avatar pictures of a window test: decoded by the program's own decoders, but counted,
// and each decode noted when it ran on the thread that made the pictures (the test's main
// thread). The test binds a main queue and pumps it after waitForDecodes.
class CountingAvatarPictures {
public:
    CountingAvatarPictures()
        : cache_(
              [this](const QString& path, int side) {
                  note();
                  return ui::AvatarPictureCache::decodeAvatarFile(path, side);
              },
              ui::AvatarPictureCache::kCapacityBytes,
              [this](const QString& path, int side) {
                  note();
                  return ui::AvatarPictureCache::decodeAvatarAnimation(path, side);
              }) {}

    [[nodiscard]] ui::AvatarPictureCache& cache() { return cache_; }
    [[nodiscard]] int decodes() const { return decodes_.load(); }
    [[nodiscard]] int decodesOnMainThread() const { return onMainThread_.load(); }
    // Blocks until the decodes asked for so far have posted their answers to the main queue.
    void waitForDecodes() { cache_.waitForDecodes(); }

    // Writes the bytes as the avatar file that the account keeps under the cache name (a
    // contact's id, "group" and a group's id); the path, empty when it cannot be written.
    static QString writeAvatarFile(const std::string& accountHash, const std::string& cacheName,
                                   const QByteArray& bytes) {
        const QString path = QString::fromStdString(api::AvatarCachePath(accountHash, cacheName));
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
            return {};
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return path;
    }
    // A picture of one colour as PNG bytes.
    static QByteArray png(int width, int height, Qt::GlobalColor colour) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    void note() {
        ++decodes_;
        if (std::this_thread::get_id() == mainThread_) {
            ++onMainThread_;
        }
    }

    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::atomic<int> decodes_{0};
    std::atomic<int> onMainThread_{0};
    // Last, so that its thread ends before the counters go.
    ui::AvatarPictureCache cache_;
};

} // namespace qvtest
