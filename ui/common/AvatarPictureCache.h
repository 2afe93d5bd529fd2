#pragma once

#include "core/libcommon/WeakHandle.h"

#include <QImage>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace platform {
class SerialQueue;
} // namespace platform

namespace ui {

// The avatars that list rows paint, decoded away from the main thread once per file and size
// and kept for the rows to read. A row paints many times a second while it scrolls, and an
// avatar file may declare thousands of pixels a side: decoding it in the paint would stall
// the whole window. A row asks, paints its placeholder while the answer is null, and paints
// again when a picture is ready. Main thread, but for the decoding.
class AvatarPictureCache final {
public:
    // Turns an avatar file into its side x side square; null when the file holds none. Runs
    // on the cache's own thread.
    using Decoder = std::function<QImage(const QString& path, int side)>;
    using Listener = std::function<void()>;
    // Keeps a listener listening; dropping it ends that, also from inside the listener.
    using Listening = std::shared_ptr<const Listener>;

    // About 400 pictures of 52 x 52 pixels.
    static constexpr qint64 kCapacityBytes = qint64{4} * 1024 * 1024;

    explicit AvatarPictureCache(Decoder decoder = decodeAvatarFile,
                                qint64 capacityBytes = kCapacityBytes);
    // Waits for a decode under way; its result is dropped.
    ~AvatarPictureCache();
    AvatarPictureCache(const AvatarPictureCache&) = delete;
    AvatarPictureCache& operator=(const AvatarPictureCache&) = delete;

    // The avatar in the file, filling a side x side square. Null while it is being decoded
    // (the first call for a file and size starts that), when the file holds no picture that
    // we read, and when there is no file. A file that changes (time or size) is decoded
    // afresh. Never decodes on the calling thread.
    [[nodiscard]] QImage picture(const QString& path, int side);

    // Called on the main thread whenever a decoded picture has been stored, so that the rows
    // that showed a placeholder paint again.
    [[nodiscard]] Listening onPictureReady(Listener listener);

    // Blocks until every decode asked for so far has run and posted its result to the main
    // queue; the results are stored when the main queue runs them.
    void waitForDecodes();

    // The decoder of the program: the file read whole (up to a bound) and decoded through
    // the bounded reader at the square's size.
    [[nodiscard]] static QImage decodeAvatarFile(const QString& path, int side);

    // Avatar files are what the server sent for a picture; nothing real comes near this.
    static constexpr qint64 kMaxFileBytes = qint64{8} * 1024 * 1024;

    // The one that the program's lists share, made on first use.
    [[nodiscard]] static AvatarPictureCache& shared();

private:
    struct Key {
        QString path;
        qint64 modified = 0;
        qint64 size = 0;
        int side = 0;
        bool operator<(const Key& other) const {
            return std::tie(path, modified, size, side) <
                   std::tie(other.path, other.modified, other.size, other.side);
        }
    };
    struct Entry {
        QImage image;
        bool pending = true;
        std::list<Key>::iterator recent;
    };

    void store(const Key& key, QImage image);
    void evict();
    void notify();
    [[nodiscard]] static qint64 costOf(const Entry& entry);

    Decoder decoder_;
    qint64 capacity_ = 0;
    qint64 bytes_ = 0;
    std::map<Key, Entry> entries_;
    // The most recently read first.
    std::list<Key> recent_;
    std::vector<std::weak_ptr<const Listener>> listeners_;
    fwk::WeakAnchor<AvatarPictureCache> anchor_{*this};
    // Last, so that it drains before the rest goes.
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace ui
