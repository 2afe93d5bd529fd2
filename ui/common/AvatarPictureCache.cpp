/*
 * Keeps decoded avatar squares and animations in memory, keyed by path, modification time, file
 * size, side and kind. An ask that finds no entry adds a pending one, returns its empty picture
 * and queues the decode on a serial queue; the result is posted to the main thread, where it is
 * stored, the cache is trimmed to its capacity and the listeners are told. The map, the recency
 * list and the byte count change only on the main thread and must stay in step: each key in the
 * list has its entry in the map, and the count is the sum of the entries' costs.
 */
#include "ui/common/AvatarPictureCache.h"

#include "ui/common/BoundedImageReader.h"
#include "ui/common/GifImage.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TaskGuard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// What an entry costs beside its pixels, so that files without a picture count too.
constexpr qint64 kEntryOverhead = 256;

// The file whole, up to the bound; empty when it is larger or unreadable.
QByteArray readAvatarFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > AvatarPictureCache::kMaxFileBytes) {
        return {};
    }
    // The bound is given to the read as well, so a file that grows after the size check still
    // yields no more than that.
    return file.read(AvatarPictureCache::kMaxFileBytes);
}

AvatarPictureCache::Decoded decodeStill(const QByteArray& bytes, int side) {
    BoundedImageReader reader(bytes);
    const QSize source = reader.declaredSize();
    QImage square = reader.readFilling(side);
    // A source size is reported only together with a picture, even when the header could be read
    // and the pixels could not.
    const QSize shown = square.isNull() ? QSize() : source;
    return {std::move(square), shown};
}

} // namespace

AvatarPictureCache::AvatarPictureCache(Decoder decoder, qint64 capacityBytes,
                                       AnimationDecoder animationDecoder)
    : decoder_(std::move(decoder)), animationDecoder_(std::move(animationDecoder)),
      capacity_(capacityBytes), queue_(std::make_unique<platform::SerialQueue>("avatar.pictures")) {
}

AvatarPictureCache::~AvatarPictureCache() {
    // The decodes still waiting post to a cache that is gone: their handles expire first.
    anchor_.reset();
    queue_.reset();
}

AvatarPictureCache& AvatarPictureCache::shared() {
    static AvatarPictureCache cache;
    return cache;
}

AvatarPictureCache::Decoded AvatarPictureCache::decodeAvatarFile(const QString& path, int side) {
    if (side <= 0) {
        return {};
    }
    return decodeStill(readAvatarFile(path), side);
}

AnimatedImage AvatarPictureCache::decodeAvatarAnimation(const QString& path, int side) {
    if (side <= 0) {
        return {};
    }
    const QByteArray bytes = readAvatarFile(path);
    bool moves = false;
    {
        QByteArray shared = bytes;
        QBuffer buffer(&shared);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // An image count of 0 means that the reader cannot tell, so only an exact 1 rules out
        // motion. The size is checked here because the next step decodes the frames from the raw
        // bytes, not through the bounded reader.
        moves = reader.supportsAnimation() && reader.imageCount() != 1 &&
                BoundedImageReader::isAcceptableSize(reader.size());
    }
    if (moves) {
        const AnimatedImage frames = AnimatedImage::fromData(bytes);
        if (frames.isAnimated()) {
            return GifImage::animatedImageByScalingAndCroppingToSize(frames, QSizeF(side, side));
        }
    }
    return AnimatedImage(decodeStill(bytes, side).image);
}

// A still of 52 x 52 at four bytes a pixel costs 10816 + 256 = 11072 bytes, so 4 MiB holds 378 of
// them. The cost follows from the entry's contents, so it must be taken off bytes_ before these
// change and added again afterwards.
qint64 AvatarPictureCache::costOf(const Entry& entry) {
    qint64 cost = kEntryOverhead + entry.image.sizeInBytes() + entry.gif.size();
    if (entry.animation.isAnimated()) {
        for (const AnimatedImage::Frame& frame : entry.animation.frames()) {
            cost += frame.image.sizeInBytes();
        }
    }
    return cost;
}

const AvatarPictureCache::Entry* AvatarPictureCache::lookUp(const QString& path, int side,
                                                            bool moving) {
    QV_ASSERT_MAIN_THREAD();
    std::optional<Key> known = keyOf(path, side, moving);
    if (!known) {
        return nullptr;
    }
    Key key = std::move(*known);
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        // Splicing moves the node without invalidating its iterator, so the one kept in the entry
        // stays right.
        recent_.splice(recent_.begin(), recent_, found->second.recent);
        return &found->second;
    }

    recent_.push_front(key);
    Entry& entry = entries_[key];
    entry.recent = recent_.begin();
    // The new entry holds no pixels yet and is charged the overhead alone; store() takes that off
    // again. The eviction that follows cannot remove it, because it is pending, so the reference
    // stays valid to the end.
    bytes_ += costOf(entry);
    evict();
    // The decoders are captured by copy so that the work on the queue touches no member of the
    // cache.
    auto decode = [decoder = decoder_, animationDecoder = animationDecoder_](const Key& asked) {
        Entry decoded;
        if (asked.moving) {
            decoded.animation = animationDecoder(asked.path, asked.side);
            decoded.image = decoded.animation.frame(0);
            if (decoded.animation.isAnimated()) {
                decoded.gif = GifImage::GIFRepresentation(decoded.animation);
            }
        } else {
            Decoded still = decoder(asked.path, asked.side);
            decoded.image = std::move(still.image);
            decoded.sourceSize = still.sourceSize;
        }
        return decoded;
    };
    // The key is moved only now, after the list and the map have taken their copies.
    queue_->async([decode, key = std::move(key), cache = anchor_.handle()]() mutable {
        // A decoder that throws leaves the picture empty: it is not shown, as one that cannot
        // be read, and the entry stops waiting.
        Entry decoded;
        platform::runGuarded([&] { decoded = decode(key); }, "decoding an avatar picture");
        platform::postToMain([cache, key = std::move(key), decoded = std::move(decoded)]() mutable {
            if (AvatarPictureCache* const alive = cache.get()) {
                alive->store(key, std::move(decoded));
            }
        });
    });
    // The pointer holds only until a later eviction; the callers copy what they need at once.
    return &entry;
}

std::optional<AvatarPictureCache::Key> AvatarPictureCache::keyOf(const QString& path, int side,
                                                                 bool moving) {
    if (path.isEmpty() || side <= 0) {
        return std::nullopt;
    }
    const QFileInfo file(path);
    if (!file.isFile()) {
        return std::nullopt;
    }
    // Time and size are read afresh at each ask, so a changed file gets a new key. The entry under
    // the old key is no longer asked for and leaves by eviction.
    return Key{path, file.lastModified().toMSecsSinceEpoch(), file.size(), side, moving};
}

bool AvatarPictureCache::isDecoding(const QString& path, int side, bool moving) const {
    QV_ASSERT_MAIN_THREAD();
    const std::optional<Key> key = keyOf(path, side, moving);
    if (!key) {
        return false;
    }
    // A plain find: it starts no decode and does not count as a read in recent_. The answer is
    // false both before the first ask and after the decode has ended.
    const auto found = entries_.find(*key);
    return found != entries_.end() && found->second.pending;
}

QImage AvatarPictureCache::picture(const QString& path, int side, QSize* sourceSize) {
    const Entry* const entry = lookUp(path, side, false);
    if (sourceSize != nullptr) {
        *sourceSize = entry != nullptr && !entry->image.isNull() ? entry->sourceSize : QSize();
    }
    return entry != nullptr ? entry->image : QImage();
}

AnimatedImage AvatarPictureCache::animation(const QString& path, int side) {
    const Entry* const entry = lookUp(path, side, true);
    if (entry == nullptr || entry->image.isNull()) {
        return {};
    }
    return entry->animation.isAnimated() ? entry->animation : AnimatedImage(entry->image);
}

QByteArray AvatarPictureCache::animationGIF(const AnimatedImage& animation) const {
    QV_ASSERT_MAIN_THREAD();
    if (!animation.isAnimated()) {
        return {};
    }
    // Copies of a QImage share its cache key, so the first frame identifies the animation that was
    // handed out without comparing pixels. Entries reduced to a still are passed over, as their
    // animation is empty.
    const qint64 first = animation.frame(0).cacheKey();
    for (const auto& [key, entry] : entries_) {
        if (key.moving && entry.animation.isAnimated() &&
            entry.animation.frame(0).cacheKey() == first &&
            entry.animation.frameCount() == animation.frameCount()) {
            return entry.gif;
        }
    }
    return {};
}

void AvatarPictureCache::store(const Key& key, Entry decoded) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    Entry& entry = found->second;
    bytes_ -= costOf(entry);
    entry.image = std::move(decoded.image);
    entry.sourceSize = decoded.sourceSize;
    entry.animation = std::move(decoded.animation);
    entry.gif = std::move(decoded.gif);
    entry.pending = false;
    // With the default capacity the limit is 1 MiB. The first frame counts twice, as the image and
    // within the animation, so at four bytes a pixel 96 frames of 52 x 52 exceed it even before
    // the GIF data is added.
    if (costOf(entry) > capacity_ / 4) {
        // Kept whole it would push out most of the others, or itself, and be decoded again
        // at every ask: it stays still.
        entry.animation = AnimatedImage();
        entry.gif.clear();
    }
    bytes_ += costOf(entry);
    evict();
    // Told last, because a listener may ask for pictures and so change the map; the entry is not
    // used after this.
    notify();
}

void AvatarPictureCache::evict() {
    // From the least recently read; a picture being decoded stays, or its answer would be
    // lost and asked for again at once.
    auto at = recent_.end();
    // When only pending entries are left, the walk ends at the front with the count still above
    // the capacity; the next store() trims again.
    while (bytes_ > capacity_ && at != recent_.begin()) {
        --at;
        const auto entry = entries_.find(*at);
        if (entry->second.pending) {
            continue;
        }
        bytes_ -= costOf(entry->second);
        entries_.erase(entry);
        // Erasing gives the node behind, so the next step back lands on the one before the erased
        // key.
        at = recent_.erase(at);
    }
}

AvatarPictureCache::Listening AvatarPictureCache::onPictureReady(Listener listener) {
    QV_ASSERT_MAIN_THREAD();
    auto listening = std::make_shared<const Listener>(std::move(listener));
    // Listeners that were dropped are cleared out only here; notify() merely skips them. The list
    // holds weak references, so the caller must keep the returned pointer.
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
    // The queue is serial, so the empty task runs only after every decode queued before it.
    queue_->sync([] {});
}

} // namespace ui
