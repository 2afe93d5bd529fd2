#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

namespace ui {

// A picture that may move: its frames in order, each with the time it stays on screen. A
// still picture is one frame. Frames read from data are whole canvases (partial GIF frames
// already composed over the ones before).
class AnimatedImage final {
public:
    struct Frame {
        QImage image;
        int durationMs = 0;
    };

    AnimatedImage() = default;
    explicit AnimatedImage(QImage still);
    explicit AnimatedImage(std::vector<Frame> frames);

    // Decodes every frame of the data (GIF, PNG, JPEG, ...) with its duration. Data that
    // gives no frame, or whose frames together would need more than maxDecodedBytes of
    // memory, gives a null image and an error text. A damaged later frame ends the
    // animation at the frames read before it.
    [[nodiscard]] static AnimatedImage fromData(const QByteArray& data, QString* error = nullptr);

    static constexpr qint64 maxDecodedBytes = 128LL * 1024 * 1024;

    [[nodiscard]] bool isNull() const { return frames_.empty(); }
    // The representation whose frames move: the image itself when it has more than one
    // frame; nullptr for a still or null image.
    [[nodiscard]] const AnimatedImage* animatedRepresentation() const {
        return frames_.size() > 1 ? this : nullptr;
    }
    [[nodiscard]] bool isAnimated() const { return animatedRepresentation() != nullptr; }
    // The first frame's size in points; 0 x 0 for a null image.
    [[nodiscard]] QSizeF size() const;
    [[nodiscard]] int frameCount() const { return static_cast<int>(frames_.size()); }
    // The frame, or a null image outside the frames.
    [[nodiscard]] QImage frame(int index) const;
    // The frame's duration in milliseconds; 0 for an index outside the frames (negative ones
    // too) and for a frame whose duration is unknown.
    [[nodiscard]] int frameDuration(int index) const;
    [[nodiscard]] const std::vector<Frame>& frames() const { return frames_; }

private:
    std::vector<Frame> frames_;
};

} // namespace ui
