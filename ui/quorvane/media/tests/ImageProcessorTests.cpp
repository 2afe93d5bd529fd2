/*
 * Checks how a picture is reduced to a JPEG small enough to send and how the bytes are wrapped in
 * a message. Five scaling tests pass scaleImage a stub encoder whose invented lengths steer the
 * search, then read back the sizes and qualities it tried; two others use the built-in encoder and
 * inspect the real JPEG. The search they pin down lowers the quality at one size before it narrows
 * the picture, and yields an empty array when it has to give up. The last test reads prepared
 * messages back through the API on a store fixture.
 */
#include "ui/quorvane/media/ImageProcessor.h"

#include "core/api/ApiMessages.h"
#include "core/api/Records.h"
#include "tests/support/core/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Records every size drawn and every quality tried; the JPEG's length comes from a rule of
// the test, so no pixels are encoded.
class StubEncoder final : public media::ImageEncoder {
public:
    struct Attempt {
        int width = 0;
        int height = 0;
        int quality = 0; // hundredths
        friend bool operator==(const Attempt&, const Attempt&) = default;
    };
    using Length = std::function<qsizetype(int width, int height, double quality)>;

    explicit StubEncoder(Length length) : length_(std::move(length)) {}

    QImage redraw(const QImage& /*image*/, int width, int height) const override {
        // Logged before the image is made, so the list holds the sizes in the order they were
        // asked for.
        redraws.emplace_back(width, height);
        return QImage(width, height, QImage::Format_Mono);
    }
    QByteArray encode(const QImage& image, double quality) const override {
        // Rounding matters because a quality such as 0.85 has no exact binary form: times 100 it
        // may land just under 85, and a plain cast would then log 84.
        attempts.push_back(
            Attempt{image.width(), image.height(), static_cast<int>(std::lround(quality * 100))});
        // A rule that returns 0 gives an empty array, which is how a test plays an encoder that
        // fails.
        return QByteArray(length_(image.width(), image.height(), quality), 'j');
    }

    // Both logs are mutable because the interface's methods are const and still have to record
    // their calls.
    mutable std::vector<std::pair<int, int>> redraws;
    mutable std::vector<Attempt> attempts;

private:
    Length length_;
};

QImage picture(int width, int height) {
    // One-bit pixels: the stub never looks at them and large sizes stay cheap.
    return QImage(width, height, QImage::Format_Mono);
}

TEST(ImageProcessorScaling, FirstSizeBringsTheLongestSideToAtMost1024) {
    struct Case {
        QSize picture;
        std::pair<int, int> first;
    };
    // The longer side becomes 1024 and the other is truncated, not rounded: 2000 * 1024 / 3000 is
    // 682.67 and gives 682. Pictures already within the limit keep their size, so 800 x 600 is not
    // enlarged. For 4000 x 1 the height is 0.256, which truncates to 0.
    const Case cases[] = {
        {{3000, 2000}, {1024, 682}},  {{2000, 3000}, {682, 1024}}, {{800, 600}, {800, 600}},
        {{1024, 1024}, {1024, 1024}}, {{4000, 1}, {1024, 0}},
    };
    for (const Case& c : cases) {
        StubEncoder encoder([](int, int, double) { return 10; });
        const QByteArray data = media::ImageProcessor::scaleImage(
            picture(c.picture.width(), c.picture.height()), encoder);
        if (c.first.second == 0) {
            // Too thin to draw at all: nothing is drawn and nothing is sent.
            EXPECT_TRUE(data.isEmpty());
            EXPECT_TRUE(encoder.redraws.empty());
            continue;
        }
        ASSERT_FALSE(encoder.redraws.empty()) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(encoder.redraws.front(), c.first) << c.picture.width();
        // The stub's ten bytes fit at the first attempt, so they come back unchanged.
        EXPECT_EQ(data.size(), 10);
    }
}

TEST(ImageProcessorScaling, TheLimitIs98304BytesInclusive) {
    StubEncoder fits([](int, int, double) { return media::ImageProcessor::kMaxBytes; });
    EXPECT_EQ(media::ImageProcessor::scaleImage(picture(640, 480), fits).size(), 98304);
    // A length equal to the limit is accepted at once; a second attempt here would mean that the
    // comparison had become strict.
    EXPECT_THAT(fits.attempts, ElementsAre(StubEncoder::Attempt{640, 480, 85}));

    // Only the first quality, 0.85, is above 0.8, so the first attempt is one byte too long at
    // 98305 and the second, at 0.75, fits without a change of size.
    StubEncoder oneOver([](int, int, double quality) {
        return quality > 0.8 ? media::ImageProcessor::kMaxBytes + 1 : 50;
    });
    EXPECT_EQ(media::ImageProcessor::scaleImage(picture(640, 480), oneOver).size(), 50);
    EXPECT_THAT(oneOver.attempts, ElementsAre(StubEncoder::Attempt{640, 480, 85},
                                              StubEncoder::Attempt{640, 480, 75}));
}

TEST(ImageProcessorScaling, FiveQualitiesThenThreeQuartersOfTheWidthFromTheOriginalsAspect) {
    // Fits only once the width is 576 or less.
    StubEncoder encoder([](int width, int, double) { return width <= 576 ? 1000 : 200000; });
    // The height is worked out from the original picture at each step, not from the previous
    // height. The second size shows the difference: three quarters of 682 is 511.5 and would
    // truncate to 511, while 2000 * 768 / 3000 is exactly 512.
    const QByteArray data = media::ImageProcessor::scaleImage(picture(3000, 2000), encoder);
    EXPECT_EQ(data.size(), 1000);
    // 1024 x 682, then 768 x 2000*768/3000 = 512, then 576 x 384.
    EXPECT_THAT(encoder.redraws,
                ElementsAre(std::pair(1024, 682), std::pair(768, 512), std::pair(576, 384)));
    std::vector<StubEncoder::Attempt> expected;
    // The two larger sizes use up all five qualities, since the stub reports 200000 bytes for them
    // whatever the quality.
    for (const auto& [w, h] : {std::pair(1024, 682), std::pair(768, 512)}) {
        for (int quality : {85, 75, 65, 55, 45}) {
            expected.push_back({w, h, quality});
        }
    }
    // A new size starts again at the highest quality, and 1000 bytes fit there, so the search ends
    // after eleven attempts.
    expected.push_back({576, 384, 85});
    EXPECT_THAT(encoder.attempts, ElementsAreArray(expected));
}

TEST(ImageProcessorScaling, StopsWhenASideWouldReachZeroOrTheEncoderFails) {
    // Never fits: 1024x10 shrinks until its height truncates to 0, then gives up.
    StubEncoder never([](int, int, double) { return 200000; });
    EXPECT_TRUE(media::ImageProcessor::scaleImage(picture(1024, 10), never).isEmpty());
    ASSERT_FALSE(never.redraws.empty());
    for (const auto& [w, h] : never.redraws) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
    }
    // The widths run 1024, 768, 576, 432, 324, 243, 182, 136. At 136 the height is 10 * 136 / 1024
    // = 1.33, drawn as 1; the next width, 102, would give 0.996 and so 0, which ends the search
    // before anything is drawn.
    EXPECT_EQ(never.redraws.back(), std::pair(136, 1));

    StubEncoder empty([](int, int, double) { return 0; });
    EXPECT_TRUE(media::ImageProcessor::scaleImage(picture(100, 100), empty).isEmpty());
    // An empty result counts as a failure of the encoder and not as a picture that fits, so no
    // lower quality or smaller size is tried.
    EXPECT_EQ(empty.attempts.size(), 1u);

    StubEncoder unused([](int, int, double) { return 1; });
    // A null picture has no size to scale and must return before the encoder is used.
    EXPECT_TRUE(media::ImageProcessor::scaleImage(QImage(), unused).isEmpty());
    EXPECT_TRUE(unused.redraws.empty());
}

TEST(ImageProcessorScaling, SizesAreInPointsOfAHighResolutionPicture) {
    QImage retina = picture(2048, 1536);
    // At a ratio of 2.0 these 2048 x 1536 pixels measure 1024 x 768 points, the one size the test
    // expects to be drawn.
    retina.setDevicePixelRatio(2.0);
    StubEncoder encoder([](int, int, double) { return 1; });
    (void)media::ImageProcessor::scaleImage(retina, encoder);
    EXPECT_THAT(encoder.redraws, ElementsAre(std::pair(1024, 768)));
}

TEST(ImageProcessorScaling, NoisyPhotoComesOutAsAJpegWithinTheLimit) {
    // Noise barely compresses, so the real encoder must go down the quality and size steps.
    QImage noise(1600, 1200, QImage::Format_RGB32);
    // The fixed seed gives the same noise in every run, so the steps the real encoder goes through
    // do not vary by chance.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // The top byte is set to FF, as a 32-bit RGB pixel expects, and the low 24 bits are
            // random colour.
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
        }
    }
    const QByteArray jpeg = media::ImageProcessor::scaleImage(noise);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_LE(jpeg.size(), media::ImageProcessor::kMaxBytes);
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    const QSize size = reader.size();
    // A width below 1024 shows that no quality was enough at the first size. The height must still
    // follow the original's aspect in whole numbers, as 768 goes with 576.
    EXPECT_LT(size.width(), 1024);
    EXPECT_EQ(size.height(), 1200 * size.width() / 1600);
}

TEST(ImageProcessorScaling, TransparencyBecomesWhite) {
    // Left half clear, right half opaque blue, saved and read back as a PNG as a file would be.
    QImage drawn(64, 32, QImage::Format_ARGB32);
    // Clear pixels are stored as black with zero alpha, so merely dropping the alpha, which JPEG
    // cannot hold, would turn this half black.
    drawn.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 64; ++x) {
            drawn.setPixel(x, y, qRgba(0, 0, 255, 255));
        }
    }
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawn.save(&pngBuffer, "PNG"));
    const QImage loaded = QImage::fromData(png, "PNG");
    // Without alpha in the picture read back, the checks for white would say nothing about
    // transparency.
    ASSERT_TRUE(loaded.hasAlphaChannel());

    const QImage sent = QImage::fromData(media::ImageProcessor::scaleImage(loaded), "JPEG");
    ASSERT_EQ(sent.size(), QSize(64, 32));
    // JPEG is lossy, so the colours get a margin of ten, and the points keep clear of the edge at
    // x = 32 where blue could bleed in.
    for (const QPoint clear : {QPoint(2, 2), QPoint(16, 16), QPoint(28, 30)}) {
        const QColor colour = sent.pixelColor(clear);
        EXPECT_GE(colour.red(), 245) << clear.x() << "," << clear.y();
        EXPECT_GE(colour.green(), 245) << clear.x() << "," << clear.y();
        EXPECT_GE(colour.blue(), 245) << clear.x() << "," << clear.y();
    }
    const QColor blue = sent.pixelColor(48, 16);
    EXPECT_LE(blue.red(), 10);
    EXPECT_GE(blue.blue(), 245);
}

class ImageMessageTest : public qvtest::StoreFixture {};

TEST_F(ImageMessageTest, PreparedMessageIsACompleteJpegWithAFreshIdAndNoTarget) {
    // The length is passed because the data contains a zero byte, at which a plain C string would
    // end. The 15 bytes are the 14 written ones and the literal's own terminator.
    const QByteArray jpeg("\xFF\xD8jpeg\0bytes\xFF\xD9", 15);
    Q::Message* const first = media::ImageProcessor::prepareImageMessage(jpeg);
    Q::Message* const second = media::ImageProcessor::prepareImageMessage(jpeg);
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(first, &record);
    EXPECT_STREQ(record.szType, "image/jpeg");
    EXPECT_TRUE(record.isComplete);
    EXPECT_EQ(record.hTarget, nullptr);
    EXPECT_EQ(record.hSource, nullptr);
    ASSERT_EQ(record.cbData, 15u);
    EXPECT_EQ(QByteArray(static_cast<const char*>(record.pData), 15), jpeg);
    EXPECT_NE(api::VX_GetMessageCorrelationId(first), 0);
    // Two messages made from the same bytes must still differ in their ids.
    EXPECT_NE(api::VX_GetMessageCorrelationId(first), api::VX_GetMessageCorrelationId(second));
    // The caller owns a reference to each prepared message; the record's data is compared before
    // it is given up.
    api::VX_ReleaseMessage(first);
    api::VX_ReleaseMessage(second);
}

} // namespace
