#include "ui/common/AvatarPictureCache.h"

#include "ui/common/BoundedImageReader.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// What an entry costs beside its pixels, so that files without a picture count too.
constexpr qint64 kEntryOverhead = 256;

} // namespace

AvatarPictureCache::AvatarPictureCache(Decoder decoder, qint64 capacityBytes)
    : decoder_(std::move(decoder)), capacity_(capacityBytes),
      queue_(std::make_unique<platform::SerialQueue>("avatar.pictures")) {}

AvatarPictureCache::~AvatarPictureCache() {
    // The decodes still waiting post to a cache that is gone: their handles expire first.
    anchor_.reset();
    queue_.reset();
}

AvatarPictureCache& AvatarPictureCache::shared() {
    static AvatarPictureCache cache;
    return cache;
}

QImage AvatarPictureCache::decodeAvatarFile(const QString& path, int side) {
    QFile file(path);
    if (side <= 0 || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return {};
    }
    BoundedImageReader reader(file.read(kMaxFileBytes));
    return reader.readFilling(side);
}

qint64 AvatarPictureCache::costOf(const Entry& entry) {
    return kEntryOverhead + entry.image.sizeInBytes();
}

QImage AvatarPictureCache::picture(const QString& path, int side) {
    QV_ASSERT_MAIN_THREAD();
    if (path.isEmpty() || side <= 0) {
        return {};
    }
    const QFileInfo file(path);
    if (!file.isFile()) {
        return {};
    }
    Key key{path, file.lastModified().toMSecsSinceEpoch(), file.size(), side};
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        recent_.splice(recent_.begin(), recent_, found->second.recent);
        return found->second.image;
    }

    recent_.push_front(key);
    Entry& entry = entries_[key];
    entry.recent = recent_.begin();
    bytes_ += costOf(entry);
    evict();
    queue_->async([decoder = decoder_, key = std::move(key), cache = anchor_.handle()]() mutable {
        QImage image = decoder(key.path, key.side);
        platform::postToMain([cache, key = std::move(key), image = std::move(image)]() mutable {
            if (AvatarPictureCache* const alive = cache.get()) {
                alive->store(key, std::move(image));
            }
        });
    });
    return {};
}

void AvatarPictureCache::store(const Key& key, QImage image) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    Entry& entry = found->second;
    bytes_ -= costOf(entry);
    entry.image = std::move(image);
    entry.pending = false;
    bytes_ += costOf(entry);
    const bool ready = !entry.image.isNull();
    evict();
    if (ready) {
        notify();
    }
}

void AvatarPictureCache::evict() {
    // From the least recently read; a picture being decoded stays, or its answer would be
    // lost and asked for again at once.
    auto at = recent_.end();
    while (bytes_ > capacity_ && at != recent_.begin()) {
        --at;
        const auto entry = entries_.find(*at);
        if (entry->second.pending) {
            continue;
        }
        bytes_ -= costOf(entry->second);
        entries_.erase(entry);
        at = recent_.erase(at);
    }
}

AvatarPictureCache::Listening AvatarPictureCache::onPictureReady(Listener listener) {
    QV_ASSERT_MAIN_THREAD();
    auto listening = std::make_shared<const Listener>(std::move(listener));
    std::erase_if(listeners_,
                  [](const std::weak_ptr<const Listener>& kept) { return kept.expired(); });
    listeners_.push_back(listening);
    return listening;
}

void AvatarPictureCache::notify() {
    // A copy, locked one at a time: a listener may start listening, or drop itself or
    // another, which then hears nothing more.
    const std::vector<std::weak_ptr<const Listener>> current = listeners_;
    for (const std::weak_ptr<const Listener>& kept : current) {
        if (const Listening listening = kept.lock()) {
            (*listening)();
        }
    }
}

void AvatarPictureCache::waitForDecodes() {
    queue_->sync([] {});
}

} // namespace ui
