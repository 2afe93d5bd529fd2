#pragma once

#include "ui/common/AnimatedImage.h"

#include "core/libcommon/WeakHandle.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace platform {
class SerialQueue;
} // namespace platform

namespace ui {

// The avatars that windows show, decoded away from the main thread once per file and size
// and kept for the windows to read. A row paints many times a second while it scrolls, a
// contact changes at every presence, and an avatar file may declare thousands of pixels a
// side: decoding it on the main thread would stall every window. A window asks, shows its
// placeholder while the answer is null, and asks again when a picture is ready. Main thread,
// but for the decoding.
class AvatarPictureCache final {
public:
    // A decoded square and the size that the file's picture has.
    struct Decoded {
        Decoded() = default;
        // NOLINTNEXTLINE(google-explicit-constructor): a decoder may give just the square.
        Decoded(QImage square) : image(std::move(square)), sourceSize(image.size()) {}
        Decoded(QImage square, QSize source) : image(std::move(square)), sourceSize(source) {}
        QImage image;
        QSize sourceSize;
    };
    // Turns an avatar file into its side x side square; null when the file holds none. Runs
    // on the cache's own thread.
    using Decoder = std::function<Decoded(const QString& path, int side)>;
    // Turns an avatar file into its side x side picture, moving when the file's does; null
    // when the file holds none. Runs on the cache's own thread.
    using AnimationDecoder = std::function<AnimatedImage(const QString& path, int side)>;
    using Listener = std::function<void()>;
    // Keeps a listener listening; dropping it ends that, also from inside the listener.
    using Listening = std::shared_ptr<const Listener>;

    // About 400 pictures of 52 x 52 pixels.
    static constexpr qint64 kCapacityBytes = qint64{4} * 1024 * 1024;

    explicit AvatarPictureCache(Decoder decoder = decodeAvatarFile,
                                qint64 capacityBytes = kCapacityBytes,
                                AnimationDecoder animationDecoder = decodeAvatarAnimation);
    // Waits for a decode under way; its result is dropped.
    ~AvatarPictureCache();
    AvatarPictureCache(const AvatarPictureCache&) = delete;
    AvatarPictureCache& operator=(const AvatarPictureCache&) = delete;

    // The avatar in the file, filling a side x side square. Null while it is being decoded
    // (the first call for a file and size starts that), when the file holds no picture that
    // we read, and when there is no file. A file that changes (time or size) is decoded
    // afresh. Never decodes on the calling thread.
    // With sourceSize, also the size of the file's picture (invalid until it is decoded).
    [[nodiscard]] QImage picture(const QString& path, int side, QSize* sourceSize = nullptr);

    // The same for a picture that may move (an animated avatar keeps its frames): the
    // animation scaled and cropped to the square, or the still square. An animation too
    // large to keep is its first frame.
    [[nodiscard]] AnimatedImage animation(const QString& path, int side);
    // Whether the picture (or the moving picture) of the file and size is being decoded: its
    // answer is still to come, and onPictureReady tells when it has come.
    [[nodiscard]] bool isDecoding(const QString& path, int side, bool moving = false) const;

    // The GIF data of an animation that animation() gave, written on the cache's thread;
    // empty for any other picture or once it has left the cache.
    [[nodiscard]] QByteArray animationGIF(const AnimatedImage& animation) const;

    // Called on the main thread whenever a decode has ended, so that the rows that showed a
    // placeholder paint again (a file without a picture ends one too).
    [[nodiscard]] Listening onPictureReady(Listener listener);

    // Blocks until every decode asked for so far has run and posted its result to the main
    // queue; the results are stored when the main queue runs them.
    void waitForDecodes();

    // The decoder of the program: the file read whole (up to a bound) and decoded through
    // the bounded reader at the square's size.
    [[nodiscard]] static Decoded decodeAvatarFile(const QString& path, int side);
    // The decoder of moving pictures: every frame read (up to AnimatedImage's bound), scaled
    // and cropped to the square; a still picture as decodeAvatarFile reads it.
    [[nodiscard]] static AnimatedImage decodeAvatarAnimation(const QString& path, int side);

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
        bool moving = false;
        bool operator<(const Key& other) const {
            return std::tie(path, modified, size, side, moving) <
                   std::tie(other.path, other.modified, other.size, other.side, other.moving);
        }
    };
    struct Entry {
        QImage image;
        QSize sourceSize;
        AnimatedImage animation;
        QByteArray gif;
        bool pending = true;
        std::list<Key>::iterator recent;
    };

    // The entry of the file and size, asking for its decode when there is none; null for no
    // file.
    [[nodiscard]] const Entry* lookUp(const QString& path, int side, bool moving);
    // The key of the file as it is now; nothing when there is no such file.
    [[nodiscard]] static std::optional<Key> keyOf(const QString& path, int side, bool moving);
    void store(const Key& key, Entry decoded);
    void evict();
    void notify();
    [[nodiscard]] static qint64 costOf(const Entry& entry);

    Decoder decoder_;
    AnimationDecoder animationDecoder_;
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
