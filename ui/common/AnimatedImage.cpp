#include "ui/common/AnimatedImage.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace ui {

namespace {

// Upper bound of frames read from data that cannot say how many it holds.
constexpr int kMaxUncountedFrames = 4096;

// The size of the canvas that every frame is decoded to. The reader reports the first
// frame's own size, which for a GIF can be far smaller than its logical screen.
QSize canvasSize(const QByteArray& data, const QImageReader& reader) {
    QSize canvas = reader.size().expandedTo(QSize(0, 0));
    if (data.startsWith("GIF8") && data.size() >= 10) {
        const auto byte = [&data](int i) { return static_cast<uchar>(data[i]); };
        canvas = canvas.expandedTo(QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8));
    }
    return canvas;
}

} // namespace

AnimatedImage::AnimatedImage(QImage still) {
    if (!still.isNull()) {
        frames_.push_back({std::move(still), 0});
    }
}

AnimatedImage::AnimatedImage(std::vector<Frame> frames) {
    for (Frame& frame : frames) {
        if (frame.image.isNull()) {
            break;
        }
        frame.durationMs = std::max(frame.durationMs, 0);
        frames_.push_back(std::move(frame));
    }
}

AnimatedImage AnimatedImage::fromData(const QByteArray& data, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return AnimatedImage();
    };
    QByteArray bytes = data; // shared, the buffer only reads it
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize canvas = canvasSize(data, reader);
    const qint64 frameBytes = static_cast<qint64>(canvas.width()) * canvas.height() * 4;
    const int announced = reader.imageCount();
    if (announced > 0 && frameBytes * announced > maxDecodedBytes) {
        return fail(QStringLiteral("Image too large: %1 frames of %2 x %3 pixels")
                        .arg(announced)
                        .arg(canvas.width())
                        .arg(canvas.height()));
    }

    std::vector<Frame> frames;
    qint64 decoded = 0;
    const int limit = announced > 0 ? announced : kMaxUncountedFrames;
    while (static_cast<int>(frames.size()) < limit) {
        if (decoded + frameBytes > maxDecodedBytes) {
            return fail(QStringLiteral("Image too large to decode"));
        }
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        decoded += image.sizeInBytes();
        if (decoded > maxDecodedBytes) {
            return fail(QStringLiteral("Image too large to decode"));
        }
        // The reader reports the delay of the frame that it has just given.
        frames.push_back({std::move(image), std::max(reader.nextImageDelay(), 0)});
        if (announced <= 0 && !reader.canRead()) {
            break;
        }
    }
    if (frames.empty()) {
        return fail(QStringLiteral("Unreadable image: %1").arg(reader.errorString()));
    }
    return AnimatedImage(std::move(frames));
}

QSizeF AnimatedImage::size() const {
    return frames_.empty() ? QSizeF(0, 0) : frames_.front().image.deviceIndependentSize();
}

QImage AnimatedImage::frame(int index) const {
    if (index < 0 || index >= frameCount()) {
        return {};
    }
    return frames_[static_cast<size_t>(index)].image;
}

int AnimatedImage::frameDuration(int index) const {
    if (index < 0 || index >= frameCount()) {
        return 0;
    }
    return frames_[static_cast<size_t>(index)].durationMs;
}

} // namespace ui
