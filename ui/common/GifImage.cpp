/*
 * Scales animations and writes them as GIF bytes with real delays and endless looping. Scaling and
 * GIFRepresentation both gather frames and go through encodeAndPatch, which has GifEncoder write
 * them with zero delays and then sets the delays and the loop block in the finished bytes. The
 * patching finds its places by a byte pattern and counts frames from the back, so it relies on the
 * encoder writing one control extension per frame, in frame order.
 */
#include "ui/common/GifImage.h"

#include "ui/common/GifEncoder.h"
#include "ui/common/ImageGeometry.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

constexpr char kControlPattern[] = {'\x00', '\x21', '\xF9', '\x04'};
constexpr qsizetype kPatternLength = 4;
// From the zero byte before 0x21 to the extension's own terminating zero byte.
constexpr qsizetype kControlSpan = 9;
constexpr char kLoopBlock[] = "\x21\xFF\x0B"
                              "NETSCAPE2.0"
                              "\x03\x01\x00\x00\x00";
// 3 bytes of introducer, label and length, 11 of name, 5 of sub-block and terminator. The block
// holds zero bytes, so its length has to be passed along when it is inserted.
constexpr qsizetype kLoopBlockLength = 19;
static_assert(sizeof(kLoopBlock) - 1 == kLoopBlockLength);

// The offset of the last complete control extension that starts before `end`, or -1.
qsizetype findControlBefore(const QByteArray& gif, qsizetype end) {
    // Starts no later than where a whole 9-byte extension still fits: in 100 bytes that is offset
    // 91. Shorter data gives a negative start and so -1.
    for (qsizetype p = std::min(end, gif.size() - kControlSpan + 1) - 1; p >= 0; --p) {
        if (std::equal(kControlPattern, kControlPattern + kPatternLength, gif.constData() + p)) {
            return p;
        }
    }
    return -1;
}

QByteArray encodeAndPatch(const std::vector<QImage>& frames, const AnimatedImage& source) {
    QByteArray gif = GifEncoder::encode(frames);
    if (!gif.isEmpty()) {
        GifImage::writeGIFExtensionBlocksInData(gif, source);
    }
    return gif;
}

} // namespace

AnimatedImage GifImage::animatedImageByScalingAndCroppingToSize(const AnimatedImage& image,
                                                                const QSizeF& size) {
    if (image.size() == size || (size.width() == 0 && size.height() == 0)) {
        return image;
    }
    const QRectF destination = imagegeometry::scaleAndCropRect(image.size(), size);
    const int frames = std::max(image.frameCount(), 1);
    std::vector<QImage> canvases;
    for (int i = 0; i < frames; ++i) {
        QImage canvas(qRound(size.width()), qRound(size.height()),
                      QImage::Format_ARGB32_Premultiplied);
        // A side that rounds to 0, such as 0.4, gives a null canvas.
        if (canvas.isNull()) {
            return {};
        }
        canvas.fill(Qt::transparent);
        const QImage frame = image.frame(i);
        // A frame without a picture still adds its blank canvas, so frames and delays stay
        // matched.
        if (!frame.isNull() && !destination.isEmpty()) {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(destination, frame);
        }
        canvases.push_back(std::move(canvas));
    }
    return AnimatedImage::fromData(encodeAndPatch(canvases, image));
}

QByteArray GifImage::GIFRepresentation(const AnimatedImage& image) {
    const QSizeF size = image.size();
    if (image.isNull() || size.width() <= 0 || size.height() <= 0) {
        return {};
    }
    std::vector<QImage> frames;
    for (const auto& frame : image.frames()) {
        frames.push_back(frame.image);
    }
    return encodeAndPatch(frames, image);
}

void GifImage::writeGIFExtensionBlocksInData(QByteArray& gif, const AnimatedImage& source) {
    const AnimatedImage* const animated = source.animatedRepresentation();
    const int frames = animated != nullptr ? animated->frameCount() : 0;
    qsizetype position = findControlBefore(gif, gif.size());
    // Goes backwards, for 3 frames patching 2, 1, 0, so that inserting the loop block at the front
    // comes last and shifts no offset still needed.
    for (int visit = 0; visit < frames && position >= 0; ++visit) {
        const int frame = frames - 1 - visit;
        // A duration of 3000 gives 300, or 0x012C, stored as 2C 01.
        const int delay = std::min(source.frameDuration(frame) / 10, 0xFFFF);
        gif[position + 5] = static_cast<char>(delay & 0xFF);
        gif[position + 6] = static_cast<char>((delay >> 8) & 0xFF);
        const qsizetype earlier = findControlBefore(gif, position);
        // Holds only when the data has exactly as many extensions as the source has frames.
        // Inserting after the zero byte leaves that byte to end whatever precedes the block.
        if (visit == frames - 1 && earlier < 0) {
            gif.insert(position + 1, kLoopBlock, kLoopBlockLength);
        }
        position = earlier;
    }
}

} // namespace ui
