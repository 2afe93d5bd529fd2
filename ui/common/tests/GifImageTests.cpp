/*
 * Checks the writing, reading back and scaling of animated GIFs, partly on single bytes and partly
 * on whole round trips. The patch cases feed short made-up byte strings to the delay and loop
 * writer, so their text parts are mere filler between extensions. The round trips encode frames
 * with GIFRepresentation(), decode them with AnimatedImage::fromData() and compare durations and
 * sampled pixels. The helpers at the top build inputs and expected bytes from the same pieces, so
 * a wrong byte there would shift both sides of a comparison.
 */
#include "ui/common/AnimatedImage.h"
#include "ui/common/GifEncoder.h"
#include "ui/common/GifImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <vector>

namespace ui {
namespace {

// The explicit length keeps the zero bytes: 3 + 11 + 5 = 19. Without it the array would stop at
// the first zero, after 16 bytes.
const QByteArray kLoopBlock = QByteArray("\x21\xFF\x0B"
                                         "NETSCAPE2.0"
                                         "\x03\x01\x00\x00\x00",
                                         19);

// A graphic control extension after the zero byte that ends the block before it.
QByteArray control(int delay, char packed = '\x08') {
    // The delay goes in low byte first and counts hundredths of a second: 50 becomes 32 00 in hex,
    // 0xFFFF becomes FF FF. The result is 9 bytes long, and its first and last bytes are both
    // zero, so two controls in a row still each have a zero byte in front.
    return QByteArray("\x00\x21\xF9\x04", 4) + packed + char(delay & 0xFF) +
           char((delay >> 8) & 0xFF) + QByteArray("\x00\x00", 2);
}

// The same extension with the looping block between the zero byte and the extension.
QByteArray looped(const QByteArray& extension) {
    // Only the first byte, the zero that closes the previous block, stays in front. The 9 bytes of
    // control() thus become 28.
    return extension.left(1) + kLoopBlock + extension.mid(1);
}

QImage solid(int width, int height, QColor colour) {
    // A new QImage has undefined pixels, so the fill is needed. The format has an alpha channel,
    // which lets callers make parts transparent afterwards.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An animation of tiny frames whose durations are all that matters.
AnimatedImage withDurations(std::vector<int> durationsMs) {
    std::vector<AnimatedImage::Frame> frames;
    for (int duration : durationsMs) {
        frames.push_back({solid(1, 1, Qt::red), duration});
    }
    return AnimatedImage(std::move(frames));
}

// Reads the field of each frame directly, not through frameDuration(), which gives 0 for a
// negative duration.
std::vector<int> durationsOf(const AnimatedImage& image) {
    std::vector<int> durations;
    for (const auto& frame : image.frames()) {
        durations.push_back(frame.durationMs);
    }
    return durations;
}

int loopCountOf(const QByteArray& gif) {
    // QBuffer needs a pointer to a byte array it may change, hence the copy. The reader finds the
    // format from the bytes and reports -1 for endless looping.
    QByteArray bytes = gif;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.loopCount();
}

// Extensions are matched to frames from the end of the data. With three frames and two extensions,
// the two get the durations of the second and third frames. The loop block is expected only where
// the counts are equal.
TEST(GifPatchTest, DelaysGoToTheirFramesAndTheLoopBlockInFrontOfTheFirst) {
    struct Case {
        const char* name;
        std::vector<int> durationsMs;
        QByteArray input;
        QByteArray expected;
    };
    // Milliseconds are divided by ten and cut: 15 gives 1, 9 gives 0, and 700000 gives 70000,
    // which is capped at 65535. In the cut-off case the last 6 bytes fall short of a full 9-byte
    // extension. If they counted, there would be three extensions for two frames, the delays would
    // move along by one and the loop block would be missing.
    const Case cases[] = {
        {"one extension a frame",
         {100, 200, 500},
         "AB" + control(0) + "xy" + control(0) + "z" + control(0) + ";",
         "AB" + looped(control(10)) + "xy" + control(20) + "z" + control(50) + ";"},
        {"durations truncate and are capped",
         {15, 9, 700000},
         "G" + control(7) + control(7) + control(7) + ";",
         "G" + looped(control(1)) + control(0) + control(0xFFFF) + ";"},
        {"the packed byte and the rest stay",
         {30, 40},
         control(0, '\x05') + "-" + control(0, '\x09') + ";",
         looped(control(3, '\x05')) + "-" + control(4, '\x09') + ";"},
        // Fewer extensions than frames: the later frames get them, nothing loops.
        {"fewer extensions than frames",
         {100, 200, 500},
         "AB" + control(0) + "xy" + control(0) + ";",
         "AB" + control(20) + "xy" + control(50) + ";"},
        // More extensions than frames: the earliest ones are left alone, and the loop block
        // does not go in the middle of the data.
        {"more extensions than frames",
         {100, 200},
         "AB" + control(3) + "xy" + control(0) + "z" + control(0) + ";",
         "AB" + control(3) + "xy" + control(10) + "z" + control(20) + ";"},
        {"no extension", {100, 200}, "GIF89a;", "GIF89a;"},
        {"an extension cut off by the end is none",
         {100, 200},
         control(0) + control(0) + QByteArray("\x00\x21\xF9\x04\x08\x00", 6),
         looped(control(10)) + control(20) + QByteArray("\x00\x21\xF9\x04\x08\x00", 6)},
        {"a still source changes nothing", {250}, "A" + control(0) + ";", "A" + control(0) + ";"},
    };
    for (const Case& c : cases) {
        // The data is patched in place, so each case works on a copy.
        QByteArray gif = c.input;
        GifImage::writeGIFExtensionBlocksInData(gif, withDurations(c.durationsMs));
        // Hex text keeps a failure readable, since most of these bytes cannot be printed.
        EXPECT_EQ(gif.toHex(' ').toStdString(), c.expected.toHex(' ').toStdString()) << c.name;
    }
}

TEST(AnimatedImageTest, DurationOutsideTheFramesIsZero) {
    // The second duration is negative and must read as 0, just like an index before the first
    // frame or past the last.
    const AnimatedImage image = withDurations({40, -5});
    EXPECT_EQ(image.frameDuration(0), 40);
    EXPECT_EQ(image.frameDuration(1), 0);
    EXPECT_EQ(image.frameDuration(-1), 0);
    EXPECT_EQ(image.frameDuration(2), 0);
    EXPECT_TRUE(image.frame(-1).isNull());
    EXPECT_TRUE(image.frame(2).isNull());
    EXPECT_EQ(AnimatedImage().frameDuration(0), 0);
}

TEST(GifRepresentationTest, WritesFramesDelaysAndEndlessLoopingThatReadBack) {
    // Three frames, one with a transparent half, shown 0.1 s, 0.2 s and 0.5 s.
    QImage third = solid(6, 4, Qt::blue);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            third.setPixelColor(x, y, Qt::transparent);
        }
    }
    const AnimatedImage source(
        {{solid(6, 4, Qt::red), 100}, {solid(6, 4, QColor(10, 200, 30)), 200}, {third, 500}});
    ASSERT_TRUE(source.isAnimated());
    // The pointer must be to the very same object, not to an equal copy.
    EXPECT_EQ(source.animatedRepresentation(), &source);

    const QByteArray gif = GifImage::GIFRepresentation(source);
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    // The loop block follows the screen descriptor's closing zero byte, in front of the
    // first extension.
    EXPECT_EQ(gif.indexOf(kLoopBlock), 13);
    EXPECT_EQ(gif.count(kLoopBlock), 1);
    EXPECT_EQ(gif.at(12), '\0');
    // The header takes 6 bytes and the screen descriptor 7, so the loop block starts at 13 and
    // ends at 13 + 19 = 32. Nothing may stand between it and the first extension.
    EXPECT_EQ(gif.mid(32, 3), QByteArray("\x21\xF9\x04"));
    EXPECT_EQ(loopCountOf(gif), -1); // for ever

    QString error;
    const AnimatedImage back = AnimatedImage::fromData(gif, &error);
    ASSERT_EQ(back.frameCount(), 3) << error.toStdString();
    // These durations survive exactly because they are multiples of 10 ms, the finest step a GIF
    // delay can hold.
    EXPECT_EQ(durationsOf(back), (std::vector<int>{100, 200, 500}));
    EXPECT_EQ(back.size(), QSizeF(6, 4));
    EXPECT_EQ(back.frame(0).pixelColor(5, 3), QColor(Qt::red));
    EXPECT_EQ(back.frame(1).pixelColor(0, 0), QColor(10, 200, 30));
    // The transparent half does not show the frame before it.
    EXPECT_EQ(back.frame(2).pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(back.frame(2).pixelColor(4, 2), QColor(Qt::blue));
}

TEST(GifRepresentationTest, AStillPictureIsOneFrameWithoutLooping) {
    const AnimatedImage still(solid(5, 5, Qt::green));
    EXPECT_FALSE(still.isAnimated());
    // A single frame has no animated form, so callers get a null pointer here rather than the
    // object itself.
    EXPECT_EQ(still.animatedRepresentation(), nullptr);
    const QByteArray gif = GifImage::GIFRepresentation(still);
    ASSERT_FALSE(gif.isEmpty());
    EXPECT_EQ(gif.indexOf("NETSCAPE2.0"), -1);
    const AnimatedImage back = AnimatedImage::fromData(gif);
    ASSERT_EQ(back.frameCount(), 1);
    EXPECT_EQ(back.frame(0).pixelColor(2, 2), QColor(Qt::green));

    // An image without frames gives empty data, not a GIF with no pictures in it.
    EXPECT_TRUE(GifImage::GIFRepresentation(AnimatedImage()).isEmpty());
}

TEST(GifRepresentationTest, ManyColoursAreReducedToOnePalettePerFrame) {
    QImage gradient(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Each of the 4096 pixels has its own red and green pair, far beyond the 256 entries
            // of a GIF palette. The top 8 rows are fully transparent, so the palette must also
            // keep room for transparency.
            gradient.setPixelColor(x, y, QColor(x * 4, y * 4, (x + y) * 2, y < 8 ? 0 : 255));
        }
    }
    const AnimatedImage source({{gradient, 50}, {gradient.mirrored(true, false), 50}});
    const AnimatedImage back = AnimatedImage::fromData(GifImage::GIFRepresentation(source));
    ASSERT_EQ(back.frameCount(), 2);
    const QColor sample = back.frame(0).pixelColor(40, 40);
    // The source colour at (40, 40) is (160, 160, 160). The reduction may move it, so a margin of
    // 24 is allowed, whereas transparency must come back exactly.
    EXPECT_NEAR(sample.red(), 160, 24);
    EXPECT_NEAR(sample.green(), 160, 24);
    EXPECT_NEAR(sample.blue(), 160, 24);
    EXPECT_EQ(back.frame(0).pixelColor(10, 3).alpha(), 0);
}

TEST(GifEncoderTest, RefusesWhatGifCannotHold) {
    QString error;
    EXPECT_TRUE(GifEncoder::encode({}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // One null image is a different case from the empty list above: the list has an entry, but no
    // pixels to encode.
    const std::vector<QImage> nothing{QImage()};
    EXPECT_TRUE(GifEncoder::encode(nothing, &error).isEmpty());
}

TEST(GifScalingTest, ScalesEveryFrameToFillAndCropsTheOverflow) {
    // 100 x 50 frames, red on the left half and blue on the right, then the other way round.
    QImage first = solid(100, 50, Qt::red);
    // The painter is a temporary, so it has finished with the image by the end of the statement,
    // before the image is copied and mirrored below.
    QPainter(&first).fillRect(50, 0, 50, 50, Qt::blue);
    const AnimatedImage source({{first, 70}, {first.mirrored(true, false), 30}});

    const AnimatedImage square =
        GifImage::animatedImageByScalingAndCroppingToSize(source, QSizeF(44, 44));
    ASSERT_EQ(square.frameCount(), 2);
    EXPECT_EQ(square.size(), QSizeF(44, 44));
    EXPECT_EQ(durationsOf(square), (std::vector<int>{70, 30}));
    // Drawn at (-22, 0, 88, 44): the middle of the frame, halves meeting at the centre.
    EXPECT_EQ(square.frame(0).pixelColor(5, 22), QColor(Qt::red));
    // The scale is the larger of 44/100 and 44/50, so 0.88. Column 38 comes from (38 + 22) / 0.88,
    // about 68, in the blue half, and column 5 from about 31, in the red half.
    EXPECT_EQ(square.frame(0).pixelColor(38, 22), QColor(Qt::blue));
    EXPECT_EQ(square.frame(1).pixelColor(5, 22), QColor(Qt::blue));
    EXPECT_EQ(square.frame(1).pixelColor(38, 40), QColor(Qt::red));
}

TEST(GifScalingTest, SameSizeOrNoSizeGivesTheImageItself) {
    const AnimatedImage source({{solid(8, 8, Qt::red), 10}, {solid(8, 8, Qt::blue), 10}});
    for (const QSizeF size : {QSizeF(8, 8), QSizeF(0, 0)}) {
        const AnimatedImage same = GifImage::animatedImageByScalingAndCroppingToSize(source, size);
        ASSERT_EQ(same.frameCount(), 2);
        // Equal cache keys mean that the frames share their pixel data with the source. A redrawn
        // frame would have a key of its own even if it looked the same.
        EXPECT_EQ(same.frame(0).cacheKey(), source.frame(0).cacheKey());
        EXPECT_EQ(same.frame(1).cacheKey(), source.frame(1).cacheKey());
    }
}

TEST(GifScalingTest, AStillPictureBecomesAOneFrameGifOfTheSize) {
    const AnimatedImage still(solid(30, 10, Qt::green));
    const AnimatedImage square =
        GifImage::animatedImageByScalingAndCroppingToSize(still, QSizeF(12, 12));
    // The 30 x 10 picture is scaled by 1.2 to 36 x 12 and cropped at the sides. No second frame
    // may appear on the way.
    ASSERT_EQ(square.frameCount(), 1);
    EXPECT_EQ(square.size(), QSizeF(12, 12));
    EXPECT_EQ(square.frame(0).pixelColor(6, 6), QColor(Qt::green));
}

// A GIF written by hand: a 4096 x 4096 screen with three 1 x 1 images in it.
QByteArray hugeScreenWithTinyImages() {
    QByteArray gif("GIF89a");
    // The explicit lengths are needed here too, because the pieces contain zero bytes. Sizes are
    // stored low byte first, so 4096 is 00 10 in hex.
    gif += QByteArray("\x00\x10\x00\x10\x80\x00\x00", 7); // screen, 2-colour table
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);     // black, white
    // The whole file is only 65 bytes. Expanded to the full screen at 4 bytes a pixel, each image
    // would take 64 MiB and the three together 192 MiB, so a limit on the file's length would not
    // catch it.
    for (int i = 0; i < 3; ++i) {
        gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif += QByteArray("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0
    }
    gif += ';';
    return gif;
}

TEST(AnimatedImageTest, BadDataGivesAClearErrorAndNoFrames) {
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a picture", "definitely not a picture"},
        {"a header and nothing else", QByteArray("GIF89a\x02\x00", 8)},
        {"frames too large together", hugeScreenWithTinyImages()},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that a message left by an earlier one cannot satisfy
        // the check.
        QString error;
        const AnimatedImage image = AnimatedImage::fromData(c.data, &error);
        EXPECT_TRUE(image.isNull()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(AnimatedImageTest, ReadsAStillPictureAsOneFrame) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG goes through the same fromData() as the GIFs, with no format named. A still picture has
    // no duration, so frame 0 reports 0.
    solid(7, 3, Qt::red).save(&buffer, "PNG");
    const AnimatedImage image = AnimatedImage::fromData(png);
    ASSERT_EQ(image.frameCount(), 1);
    EXPECT_FALSE(image.isAnimated());
    EXPECT_EQ(image.size(), QSizeF(7, 3));
    EXPECT_EQ(image.frameDuration(0), 0);
}

} // namespace
} // namespace ui
