/*
 * Checks the image helpers on small pictures built in memory, whose pixels can be worked out by
 * hand, and on a few named pictures. Each test builds its input, calls one helper and compares
 * sizes exactly, while colours mostly go through a comparison with a tolerance, because scaling,
 * premultiplication and JPEG shift channels slightly. The bounded reader tests follow its status
 * from the header check to the read, which yields a picture once. One test changes Qt's
 * process-wide allocation limit and puts it back before it ends.
 */
#include "tests/support/HandmadePNG.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/common/ImageRounding.h"
#include "ui/common/ImageUtilities.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace ui {
namespace {

// The format stores colour and alpha unpremultiplied, so a pixel that no helper has touched reads
// back exactly as given, even when it is translucent.
QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// No format is named, so Qt recognises it from the bytes themselves. Bytes that do not decode give
// a null image, which then fails the size or equality check of the caller.
QImage decode(const QByteArray& data) {
    return QImage::fromData(data);
}

// Colours compared with a little room for premultiplication and filtering.
void expectColour(const QImage& image, int x, int y, QColor expected, int tolerance = 1) {
    const QColor actual = image.pixelColor(x, y);
    // The tolerance is inclusive and applies to each channel on its own: with 1, a red of 254
    // passes for 255 and 253 does not. Alpha is held to the same bound as the colours.
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    EXPECT_TRUE(near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
                near(actual.blue(), expected.blue()) && near(actual.alpha(), expected.alpha()))
        << "at (" << x << ", " << y << "): " << actual.name(QColor::HexArgb).toStdString()
        << " instead of " << expected.name(QColor::HexArgb).toStdString();
}

// The picture is scaled by the tighter of the two limits and keeps its proportions: 1000 x 500
// into 100 x 100 is scaled by 0.1 and becomes 100 x 50, not a padded square.
TEST(ImageUtilitiesTest, ThumbnailShrinksKeepsAFittingImageAndRefusesEmptySides) {
    const QImage wide = solid(1000, 500, Qt::red);
    const QImage thumbnail = ImageUtilities::thumbnailWithWidth(wide, 100, 100);
    EXPECT_EQ(thumbnail.size(), QSize(100, 50));
    expectColour(thumbnail, 50, 25, Qt::red);

    // Equal cache keys mean that both images share the same pixel data, so a picture that already
    // fits must come back as it is. A copy with equal pixels would fail here.
    const QImage small = solid(50, 50, Qt::green);
    EXPECT_EQ(ImageUtilities::thumbnailWithWidth(small, 100, 100).cacheKey(), small.cacheKey());

    EXPECT_TRUE(ImageUtilities::thumbnailWithWidth(QImage(), 100, 100).isNull());
    EXPECT_TRUE(ImageUtilities::thumbnailWithWidth(wide, 0, 0).isNull());
    // Scaled by 0.1, a height of 2 becomes 0.2, which leaves no whole pixel. The result is then
    // null, as it is for a null source or for limits of zero.
    EXPECT_TRUE(ImageUtilities::thumbnailWithWidth(solid(1000, 2, Qt::red), 100, 100).isNull());
}

// Whether a picture fits is judged in points, that is pixels divided by the device pixel ratio.
// Judged by its 200 pixels, the first picture would be shrunk without need.
TEST(ImageUtilitiesTest, ThumbnailFitsThePointSizeOfAHighResolutionImage) {
    QImage sharp = solid(200, 100, Qt::blue);
    sharp.setDevicePixelRatio(2); // 100 x 50 points: already fits
    EXPECT_EQ(ImageUtilities::thumbnailWithWidth(sharp, 100, 100).cacheKey(), sharp.cacheKey());
    // The picture is 100 x 50 points, so a limit of 50 halves it to 50 x 25. That is also the
    // pixel count: the thumbnail does not keep the double density of its source.
    EXPECT_EQ(ImageUtilities::thumbnailWithWidth(sharp, 50, 50).size(), QSize(50, 25));
}

// The proportions are given up here: 20 x 10 becomes 8 x 40. The flag must change neither the size
// nor which half lies on the left, so both values run through the same checks.
TEST(ImageUtilitiesTest, TransformDrawsTheWholeImageIntoExactlyTheSize) {
    QImage halves(20, 10, QImage::Format_ARGB32);
    halves.fill(Qt::red);
    // The painter is a temporary and ends with this statement, so it has let go of the image
    // before the loop reads it.
    QPainter(&halves).fillRect(10, 0, 10, 10, Qt::blue);
    for (bool rotate : {false, true}) {
        const QImage result = ImageUtilities::transformWidth(halves, 8, 40, rotate);
        EXPECT_EQ(result.size(), QSize(8, 40));
        EXPECT_EQ(result.devicePixelRatio(), 1.0);
        // The border between the halves moves from 10 of 20 to 4 of 8. Columns 1 and 6 keep clear
        // of it, since smoothing may mix the two colours there.
        expectColour(result, 1, 20, Qt::red);
        expectColour(result, 6, 20, Qt::blue);
    }
    EXPECT_TRUE(ImageUtilities::transformWidth(halves, 0, 10, false).isNull());
}

TEST(ImageUtilitiesTest, EncodingsRoundTrip) {
    QImage picture(16, 8, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The factors keep the channels in range: red ends at 15 * 16 = 240, green at 7 * 32 =
            // 224, and alpha falls from 255 to 255 - 120 = 135. No pixel is fully transparent, so
            // its colour cannot lose its meaning on the way.
            picture.setPixelColor(x, y, QColor(x * 16, y * 32, 128, 255 - x * 8));
        }
    }

    const QByteArray png = ImageUtilities::PNGRepresentation(picture);
    // The signature is asserted before decoding, since the decoder accepts other formats as well
    // and would hide a wrong one.
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The decoder chooses its own pixel format. Converting first lets the exact comparison speak
    // about pixels and not about how they are stored.
    const QImage fromPng = decode(png).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(fromPng, picture);

    // JPEG has no alpha and loses detail, so its round trip uses an opaque flat colour and a
    // tolerance of 3 where PNG is compared exactly.
    const QImage opaque = solid(32, 32, QColor(200, 100, 50));
    const QByteArray jpeg = ImageUtilities::jpegRepresentationWithQuality(opaque, 0.85);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    const QImage fromJpeg = decode(jpeg);
    EXPECT_EQ(fromJpeg.size(), QSize(32, 32));
    expectColour(fromJpeg, 16, 16, QColor(200, 100, 50), 3);
    // 0.85f and 0.85 are slightly different numbers. The two functions must still arrive at the
    // same encoder setting, or the bytes would differ.
    EXPECT_EQ(ImageUtilities::JFIFData(opaque, 0.85f), jpeg);

    // The quality reaches the encoder: a detailed picture shrinks at a lower quality.
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The pattern is fixed, so each run compares the same two files. Neighbouring pixels
            // differ strongly: (1, 2) gets red 37 + 182 = 219, green 2 and blue 3 * 4 = 12. A flat
            // picture could compress to nearly the same size at both qualities.
            noise.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
        }
    }
    EXPECT_LT(ImageUtilities::jpegRepresentationWithQuality(noise, 0.1).size(),
              ImageUtilities::jpegRepresentationWithQuality(noise, 0.9).size());

    // A null image has nothing to encode and gives an empty array, which callers can test for in
    // place of an error.
    EXPECT_TRUE(ImageUtilities::PNGRepresentation(QImage()).isEmpty());
    EXPECT_TRUE(ImageUtilities::jpegRepresentationWithQuality(QImage(), 0.5).isEmpty());
}

// The image is changed in place. Its 88 pixels count as 44 points at a ratio of 2, and as 88
// points once each pixel stands for one point.
TEST(ImageUtilitiesTest, ActualSizeTakesThePixelSize) {
    QImage sharp = solid(88, 88, Qt::red);
    sharp.setDevicePixelRatio(2);
    ASSERT_EQ(sharp.deviceIndependentSize(), QSizeF(44, 44));
    ImageUtilities::actualSize(sharp);
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(88, 88));
}

// The second argument decides whether the density of a picture counts. With true, a picture
// measures as many points as it has pixels. A name works with or without its file extension.
TEST(ImageUtilitiesTest, NamedImagesAndTheirDoubleResolutionTwins) {
    const QImage mask = ImageUtilities::imageNamed("contact_mask", false);
    EXPECT_EQ(mask.deviceIndependentSize(), QSizeF(52, 52));
    EXPECT_EQ(ImageUtilities::imageNamed("contact_mask.svg", true).size(), QSize(52, 52));
    EXPECT_TRUE(ImageUtilities::imageNamed("no_such_picture", false).isNull());

    // "pair" is 10 x 10 with a 20 x 20 twin; "twin_only" has only its 20 x 20 twin.
    const QImage pair = ImageUtilities::imageNamed("qv_test/pair", false);
    // When both files exist the plain one is taken, with either value of the flag: the twin would
    // show here as 20 x 20 pixels.
    EXPECT_EQ(pair.size(), QSize(10, 10));
    EXPECT_EQ(pair.deviceIndependentSize(), QSizeF(10, 10));
    EXPECT_EQ(ImageUtilities::imageNamed("qv_test/pair", true).size(), QSize(10, 10));

    // With no plain file the twin stands in. It keeps its 20 x 20 pixels and gets a ratio of 2, so
    // it fills the 10 x 10 points that the plain picture would have; with true the ratio is
    // dropped and it measures 20 x 20.
    const QImage twin = ImageUtilities::imageNamed("qv_test/twin_only", false);
    EXPECT_EQ(twin.size(), QSize(20, 20));
    EXPECT_EQ(twin.deviceIndependentSize(), QSizeF(10, 10));
    EXPECT_EQ(ImageUtilities::imageNamed("qv_test/twin_only", true).deviceIndependentSize(),
              QSizeF(20, 20));
    // A name that already spells out the twin must be found as it stands, without a second suffix
    // being added.
    EXPECT_EQ(ImageUtilities::imageNamed("qv_test/twin_only@2x.svg", true).deviceIndependentSize(),
              QSizeF(20, 20));
}

// Pictures are decoded once and shared: what one caller does to its copy, the next never sees.
TEST(ImageUtilitiesTest, ANamedImageChangedByOneCallerIsWholeForTheNext) {
    // Both values of the flag are tried, since each gives an image with a ratio of its own, and
    // neither may carry over what the first caller did.
    for (const bool ignoreDPI : {false, true}) {
        QImage first = ImageUtilities::imageNamed("qv_test/twin_only", ignoreDPI);
        ASSERT_FALSE(first.isNull());
        // A deep copy, taken before the changes, gives a reference that shares no pixels with the
        // image about to be overwritten.
        const QImage pristine = first.copy();
        first.fill(QColor(1, 2, 3));
        first.setDevicePixelRatio(3.0);
        const QImage again = ImageUtilities::imageNamed("qv_test/twin_only", ignoreDPI);
        EXPECT_EQ(again, pristine) << ignoreDPI;
        // Comparing two images looks at their contents, so a ratio of 3 left behind by the first
        // caller would go unnoticed without a check of its own.
        EXPECT_EQ(again.devicePixelRatio(), pristine.devicePixelRatio()) << ignoreDPI;
    }
}

// The three pixels are opaque, fully transparent and half transparent. The overlay must replace
// their red and green and keep only how much each one covers.
TEST(ImageUtilitiesTest, OverlayColourKeepsTheShapeOnly) {
    QImage shape(3, 1, QImage::Format_ARGB32);
    shape.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    shape.setPixelColor(1, 0, QColor(0, 255, 0, 0));
    shape.setPixelColor(2, 0, QColor(0, 255, 0, 128));

    const QImage tinted = ImageUtilities::imageWithOverlayColor(shape, QColor(0, 0, 255));
    ASSERT_EQ(tinted.size(), QSize(3, 1));
    expectColour(tinted, 0, 0, QColor(0, 0, 255, 255));
    // Only alpha is compared, because a fully transparent pixel has no visible colour and
    // premultiplication may drop what was stored.
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 0);
    expectColour(tinted, 2, 0, QColor(0, 0, 255, 128), 2);

    // A translucent colour scales the shape's alpha.
    const QImage faint = ImageUtilities::imageWithOverlayColor(shape, QColor(255, 255, 255, 64));
    // The alphas multiply: the opaque pixel gives 255 * 64 / 255 = 64.
    expectColour(faint, 0, 0, QColor(255, 255, 255, 64), 2);
    EXPECT_TRUE(ImageUtilities::imageWithOverlayColor(QImage(), Qt::red).isNull());
}

TEST(ImageUtilitiesTest, GreyscaleWeighsTheChannelsAndKeepsAlpha) {
    struct Case {
        QColor in;
        int grey;
    };
    // The expected greys agree with weights of 77, 150 and 29 out of 256, rounded down: (100, 150,
    // 200) gives 7700 + 22500 + 5800 = 36000, and 36000 / 256 is 140. White stays 255 because the
    // weights add up to 256. Two inputs are translucent, to show that alpha does not darken the
    // grey.
    const Case cases[] = {
        {QColor(255, 0, 0, 255), 76}, {QColor(0, 255, 0, 255), 149},
        {QColor(0, 0, 255, 10), 28},  {QColor(255, 255, 255, 128), 255},
        {QColor(0, 0, 0, 255), 0},    {QColor(100, 150, 200, 255), 140},
    };
    // Two equal rows make sure that the conversion goes on past the first scan line.
    QImage bitmap(std::size(cases), 2, QImage::Format_RGBA8888);
    for (int x = 0; x < bitmap.width(); ++x) {
        bitmap.setPixelColor(x, 0, cases[x].in);
        bitmap.setPixelColor(x, 1, cases[x].in);
    }
    // The two formats order their bytes differently in memory. The same greys must come out of
    // both, and in RGBA8888 whatever went in.
    for (const QImage& input : {bitmap, bitmap.convertToFormat(QImage::Format_ARGB32)}) {
        const QImage grey = ImageUtilities::convertToGrayscale(input);
        ASSERT_EQ(grey.format(), QImage::Format_RGBA8888);
        ASSERT_EQ(grey.size(), bitmap.size());
        for (int x = 0; x < grey.width(); ++x) {
            for (int y = 0; y < 2; ++y) {
                // In this format a pixel is four bytes in the order red, green, blue, alpha on any
                // machine, so the bytes can be checked directly and without a tolerance.
                const uchar* pixel = grey.constScanLine(y) + x * 4;
                EXPECT_EQ(pixel[0], cases[x].grey) << x;
                EXPECT_EQ(pixel[1], cases[x].grey) << x;
                EXPECT_EQ(pixel[2], cases[x].grey) << x;
                EXPECT_EQ(pixel[3], cases[x].in.alpha()) << x;
            }
        }
    }
    EXPECT_TRUE(ImageUtilities::convertToGrayscale(QImage()).isNull());
}

// A 3 x 3 picture with a colour of its own in every cell, drawn from nine pieces with
// 1-point caps into a 7 x 5 rectangle at (1, 1) of a 9 x 7 canvas.
TEST(ImageUtilitiesTest, NinePieceDrawingKeepsCornersAndStretchesTheRest) {
    // No two cells share a colour, so a piece drawn in the wrong place cannot pass for the right
    // one.
    const QColor cells[3][3] = {
        {Qt::red, Qt::green, Qt::blue},
        {Qt::cyan, Qt::magenta, Qt::yellow},
        {Qt::black, Qt::white, Qt::gray},
    };
    QImage picture(3, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            picture.setPixelColor(x, y, cells[y][x]);
        }
    }
    QImage canvas(9, 7, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // pixels are read.
        QPainter painter(&canvas);
        // The caps take one pixel from each side of the target, which splits its columns into 1, 2
        // to 6 and 7, and its rows into 1, 2 to 4 and 5.
        ImageUtilities::drawInRect(painter, picture, QRectF(1, 1, 7, 5), 1);
    }
    // Outside the rectangle nothing is drawn.
    EXPECT_EQ(canvas.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(8, 6).alpha(), 0);
    // Corners at their own size.
    expectColour(canvas, 1, 1, cells[0][0]);
    expectColour(canvas, 7, 1, cells[0][2]);
    expectColour(canvas, 1, 5, cells[2][0]);
    expectColour(canvas, 7, 5, cells[2][2]);
    // Edges stretched along their side, the centre over the middle.
    for (int x = 2; x <= 6; ++x) {
        expectColour(canvas, x, 1, cells[0][1]);
        expectColour(canvas, x, 5, cells[2][1]);
        // The tolerance of 1 leaves no room for a neighbour's colour to blend in when a single
        // source pixel is stretched over five.
        expectColour(canvas, x, 3, cells[1][1]);
    }
    for (int y = 2; y <= 4; ++y) {
        expectColour(canvas, 1, y, cells[1][0]);
        expectColour(canvas, 7, y, cells[1][2]);
    }
}

// With both caps at zero there are no corners to keep, so two pixels spread over eight columns.
// The outermost corners are sampled because the colours may blend around the middle.
TEST(ImageUtilitiesTest, NinePieceDrawingWithoutCapsStretchesTheWholeImage) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::blue);
    QImage canvas(8, 4, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        ImageUtilities::drawInRect(painter, picture, QRectF(0, 0, 8, 4), 0, 0);
    }
    expectColour(canvas, 0, 0, Qt::red);
    expectColour(canvas, 7, 3, Qt::blue);
}

// Half of the red over opaque blue gives about 128 red and 127 blue. The first pixel lies in a
// corner piece and the second in the centre, so the fraction must reach both. A pixel covered
// twice by overlapping pieces would come out near 191 red.
TEST(ImageUtilitiesTest, NinePieceDrawingHonoursOperationAndFraction) {
    const QImage picture = solid(4, 4, Qt::red);
    QImage canvas = solid(4, 4, Qt::blue);
    {
        QPainter painter(&canvas);
        ImageUtilities::drawInRect(painter, picture, QRectF(0, 0, 4, 4),
                                   QPainter::CompositionMode_SourceOver, 0.5, 1, 1, 1, 1);
    }
    expectColour(canvas, 0, 0, QColor(128, 0, 127), 2);
    expectColour(canvas, 2, 2, QColor(128, 0, 127), 2);
}

TEST(ImageRoundingTest, MaskShapesTheCentredImageAndTheOutlineFramesIt) {
    // A 4 x 4 mask with a transparent top-left corner, an outline with one dark pixel at the
    // bottom right, and a 6 x 6 picture whose every pixel is its own colour.
    QImage mask = solid(4, 4, Qt::white);
    mask.setPixelColor(0, 0, Qt::transparent);
    QImage outline = solid(4, 4, Qt::transparent);
    outline.setPixelColor(3, 3, Qt::black);
    QImage picture(6, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Red tells the column and green the row, in steps of 40 up to 200, so a colour in the
            // result names the source pixel it came from.
            picture.setPixelColor(x, y, QColor(x * 40, y * 40, 100));
        }
    }

    const QImage rounded = ImageRounding::roundedImageWithMask(picture, mask, outline);
    ASSERT_EQ(rounded.size(), QSize(4, 4));
    EXPECT_EQ(rounded.pixelColor(0, 0).alpha(), 0);
    // Centred at (-1, -1): the mask's (1, 2) shows the picture's (2, 3).
    expectColour(rounded, 1, 2, QColor(80, 120, 100));
    // The same shift by one gives the picture's (4, 1), hence 4 * 40 and 1 * 40.
    expectColour(rounded, 3, 0, QColor(160, 40, 100));
    // The outline lies on top: without it this pixel would show the picture's (4, 4), which is
    // (160, 160, 100).
    expectColour(rounded, 3, 3, Qt::black);

    // A picture smaller than the mask leaves the mask's own colour around it.
    const QImage framed = ImageRounding::roundedImageWithMask(solid(2, 2, Qt::red), mask, {});
    // Centred in the mask, the 2 x 2 picture covers (1, 1) to (2, 2), so (3, 2) falls outside it.
    // The null outline adds nothing, and the transparent corner of the mask still cuts through.
    expectColour(framed, 1, 1, Qt::red);
    expectColour(framed, 3, 2, Qt::white);
    EXPECT_EQ(framed.pixelColor(0, 0).alpha(), 0);
}

// The result has the size of the shape and not of the picture: a 60 x 60 avatar comes out at 52 x
// 52. One corner and the centre are enough to tell a rounded shape from a plain square.
TEST(ImageRoundingTest, AvatarAndServiceShapes) {
    const QImage avatar = ImageRounding::roundedAvatar(solid(60, 60, Qt::red));
    ASSERT_EQ(avatar.size(), QSize(52, 52));
    EXPECT_EQ(avatar.pixelColor(0, 0).alpha(), 0); // rounded corner
    expectColour(avatar, 26, 26, Qt::red);

    const QImage service = ImageRounding::roundedService(solid(38, 38, Qt::green));
    ASSERT_EQ(service.size(), QSize(38, 38));
    EXPECT_EQ(service.pixelColor(37, 37).alpha(), 0);
    expectColour(service, 19, 19, Qt::green);
}

TEST(BoundedImageReaderTest, RefusesAHugeDeclaredSizeWithoutDecoding) {
    // A few dozen bytes that declare ten billion pixels; the data would not even decode, so
    // a refusal that says "too large" and not "broken" was made from the header alone.
    const QByteArray bomb = qvtest::handmadePNG(100000, 100000, "not deflate data");
    // Keeps the premise true: the input has to stay tiny while the size it declares is enormous.
    ASSERT_LT(bomb.size(), 200);
    BoundedImageReader reader(bomb);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.declaredSize(), QSize(100000, 100000));
    EXPECT_EQ(reader.status(), BoundedImageReader::Status::TooLarge);
    // Reading must leave the status as it was. Had the refused read tried to decode, the status
    // would have become Broken.
    EXPECT_TRUE(reader.readFitting(260, 96).isNull());
    EXPECT_EQ(reader.status(), BoundedImageReader::Status::TooLarge);

    // The same file with an ordinary size is read, finds the data broken and says so.
    BoundedImageReader small(qvtest::handmadePNG(10, 10, "not deflate data"));
    // Readable speaks for the header alone. Damage in the pixel data shows only when the picture
    // is read, and the status changes then.
    EXPECT_EQ(small.status(), BoundedImageReader::Status::Readable);
    EXPECT_TRUE(small.read().isNull());
    EXPECT_EQ(small.status(), BoundedImageReader::Status::Broken);
}

// A side may reach 16384 and the area 8192 * 8192 = 67108864 pixels, both inclusive. 16384 x 4096
// has exactly that area, while 8192 x 8193 is one row too many. A long thin picture is refused for
// its side, however small its area, and empty or negative sizes are refused as well.
TEST(BoundedImageReaderTest, LimitsOfSideAndArea) {
    const struct {
        QSize size;
        bool acceptable;
    } cases[] = {
        {QSize(8192, 8192), true}, {QSize(16384, 4096), true}, {QSize(16385, 1), false},
        {QSize(1, 16385), false},  {QSize(8192, 8193), false}, {QSize(0, 5), false},
        {QSize(-1, -1), false},    {QSize(4000, 3000), true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(BoundedImageReader::isAcceptableSize(test.size), test.acceptable)
            << test.size.width() << " x " << test.size.height();
    }
}

TEST(BoundedImageReaderTest, ReadsPicturesAndFitsThemIntoABox) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(solid(1024, 768, Qt::blue).save(&buffer, "PNG"));
    BoundedImageReader reader(png);
    EXPECT_EQ(reader.status(), BoundedImageReader::Status::Readable);
    EXPECT_EQ(reader.declaredSize(), QSize(1024, 768));
    const QImage thumbnail = reader.readFitting(260, 96);
    // The height is the tighter limit: 96 / 768 is one eighth, less than 260 / 1024, and an eighth
    // of 1024 is 128.
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));
    expectColour(thumbnail, 64, 48, Qt::blue);
    EXPECT_TRUE(reader.read().isNull()) << "reads once";

    // A script, an empty input and an SVG are refused alike. The SVG is well formed, so it is its
    // kind that keeps it out and not damage.
    for (const QByteArray& other :
         {QByteArray("#!/bin/sh\nrm -rf ~\n"), QByteArray(),
          QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                     "<rect width=\"8\" height=\"8\"/></svg>")}) {
        BoundedImageReader refused(other);
        EXPECT_EQ(refused.status(), BoundedImageReader::Status::NotAPicture) << other.constData();
        EXPECT_TRUE(refused.read().isNull());
    }
}

// Cameras make pictures larger than one decode may hold: those are shrunk while they are
// decoded, a JPEG straight at an eighth step, to the largest size whose decode fits.
TEST(BoundedImageReaderTest, ThePicturesOfAnyCameraShrinkToADecodeThatFits) {
    constexpr qint64 kBudget = qint64{32} * 1024 * 1024; // 128 MB of four-byte pixels
    // The expected sizes are one pixel less per side than the step they belong to. Seven eighths
    // of 8000 x 6000 are 36.75 million pixels, over the budget of about 33.55 million; six eighths
    // are 27 million and fit, so 6000 x 4500 becomes 5999 x 4499. For the panorama five eighths
    // would fit the budget, but its 18750 columns pass the side limit of 16384, which leaves one
    // half.
    const struct {
        const char* what;
        QSize declared;
        qint64 budget;
        QSize asked;
    } cases[] = {
        {"fits: read whole", QSize(6000, 4000), kBudget, QSize(6000, 4000)},
        {"48 megapixels: six eighths", QSize(8000, 6000), kBudget, QSize(5999, 4499)},
        {"portrait", QSize(6000, 8000), kBudget, QSize(4499, 5999)},
        {"100 megapixels, past the area limit: half", QSize(11648, 8736), kBudget,
         QSize(5823, 4367)},
        {"a panorama past the side limit", QSize(30000, 2000), kBudget, QSize(14999, 999)},
        {"a tiny budget: one eighth", QSize(800, 800), 10000, QSize(99, 99)},
        {"not even an eighth fits", QSize(1000, 1000), 1000, QSize()},
        {"past the source side", QSize(70000, 10), kBudget, QSize()},
        {"past the source area", QSize(30000, 30000), kBudget, QSize()},
        {"no size", QSize(0, 5), kBudget, QSize()},
    };
    // The source has limits of its own besides the budget. 70000 x 10 is only 700000 pixels and an
    // eighth of 30000 x 30000 is about 14 million, yet both give an empty size.
    for (const auto& test : cases) {
        EXPECT_EQ(BoundedImageReader::shrunkDecodeSize(test.declared, test.budget), test.asked)
            << test.what;
    }
}

TEST(BoundedImageReaderTest, APhotoBeyondTheDecodersLimitIsReadShrunk) {
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(solid(2400, 1800, Qt::darkGreen).save(&buffer, "JPEG", 90));
    }
    // 8 MB holds 2 megapixels: the photo's 4.3 would be refused whole, as Qt's own 128 MB
    // refuse a 48-megapixel photo.
    const int before = QImageReader::allocationLimit();
    // The limit is in megabytes and holds for the whole process, so it would reach later tests if
    // it were left in place.
    QImageReader::setAllocationLimit(8);
    // The destructor puts the old limit back on each way out, including the early return of a
    // failed assertion.
    struct Restore {
        int limit;
        ~Restore() { QImageReader::setAllocationLimit(limit); }
    } restore{before};

    BoundedImageReader whole(jpeg);
    // The declared size is within the limits, so the header passes. The decode would need 2400 *
    // 1800 * 4 bytes, about 17 MB, and its refusal is reported as Broken.
    EXPECT_TRUE(whole.read().isNull());
    EXPECT_EQ(whole.status(), BoundedImageReader::Status::Broken);

    BoundedImageReader reader(jpeg);
    const QImage image = reader.readShrinkingToFit();
    ASSERT_FALSE(image.isNull());
    // The budget is 2097152 - 1 pixels. Six eighths are 1800 x 1350, or 2.43 million pixels, and
    // too many; five eighths are 1500 x 1125, about 1.69 million, which less one per side gives
    // 1499 x 1124.
    EXPECT_EQ(image.size(),
              BoundedImageReader::shrunkDecodeSize(QSize(2400, 1800), (8 << 20) / 4 - 1));
    EXPECT_EQ(image.size(), QSize(1499, 1124));
    // The wider tolerance allows for both the JPEG loss and the scaling.
    expectColour(image, 750, 560, QColor(Qt::darkGreen), 6);
    EXPECT_EQ(reader.status(), BoundedImageReader::Status::Readable);
    EXPECT_TRUE(reader.readShrinkingToFit().isNull()) << "reads once";

    // What is no picture, or too large for even an eighth, stays refused.
    BoundedImageReader junk(QByteArray("not a picture"));
    EXPECT_TRUE(junk.readShrinkingToFit().isNull());
    EXPECT_EQ(junk.status(), BoundedImageReader::Status::NotAPicture);
    BoundedImageReader bomb(qvtest::handmadePNG(100000, 100000, "not deflate data"));
    EXPECT_TRUE(bomb.readShrinkingToFit().isNull());
    EXPECT_EQ(bomb.status(), BoundedImageReader::Status::TooLarge);
}

} // namespace
} // namespace ui
