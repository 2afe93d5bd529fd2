#pragma once

#include "ui/common/AnimatedImage.h"

#include <QByteArray>
#include <QSizeF>

namespace ui {

// Animated avatars: scaling and cropping an animation to a square, and writing a picture as
// GIF data that keeps each frame's delay and loops for ever.
class GifImage final {
public:
    GifImage() = delete;

    // The image itself when it already has the size or the size is 0 x 0. Otherwise a new
    // animation of that size: every frame scaled by the larger side ratio so that it fills
    // the size, centred, the overflow cut off, written as GIF and read back. A still image
    // gives a one-frame GIF image. Null when the GIF cannot be written.
    [[nodiscard]] static AnimatedImage
    animatedImageByScalingAndCroppingToSize(const AnimatedImage& image, const QSizeF& size);

    // GIF data of all frames with their delays and the looping block; empty for a null
    // image or one with an empty size.
    [[nodiscard]] static QByteArray GIFRepresentation(const AnimatedImage& image);

    // Patches GIF data in place with the source's frame delays and a looping block. The
    // graphic control extensions are found as the bytes 00 21 F9 04 (the end of the block
    // before, then the extension), searching backwards: the last one found belongs to the
    // last frame, and so on, visiting at most as many as the source has frames. Each gets
    // its frame's duration in hundredths of a second (truncated, at most 0xFFFF) at offsets
    // 5 and 6 after the zero byte, least significant byte first. When the visit of the first
    // frame lands on the first extension in the data, the 19-byte NETSCAPE2.0 block with a
    // loop count of 0 is inserted in front of it. A still source changes nothing; an
    // extension cut off by the end of the data is not one.
    static void writeGIFExtensionBlocksInData(QByteArray& gif, const AnimatedImage& source);
};

} // namespace ui
