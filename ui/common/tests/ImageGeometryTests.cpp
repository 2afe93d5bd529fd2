#include "ui/common/ImageGeometry.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>

namespace ui::imagegeometry {

void PrintTo(const ImagePiece& piece, std::ostream* out) {
    const auto print = [out](const QRectF& r) {
        *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
    };
    *out << "{to ";
    print(piece.destination);
    *out << " from ";
    print(piece.source);
    *out << "}";
}

namespace {

TEST(ImageGeometryTest, ThumbnailSizeShrinksWidthThenHeightAndNeverEnlarges) {
    struct Case {
        QSizeF image;
        int boxWidth;
        int boxHeight;
        QSize fitted;
    };
    const Case cases[] = {
        {{1000, 500}, 100, 100, {100, 50}},
        {{500, 1000}, 100, 100, {50, 100}},
        {{50, 50}, 100, 100, {50, 50}},
        // 100 x 100.67 after the width, then 99.34 x 100 after the height.
        {{150, 151}, 100, 100, {99, 100}},
        {{300, 100}, 100, 100, {100, 33}},
        {{1000, 300}, 260, 96, {260, 78}},
        {{2000, 1000}, 260, 96, {192, 96}},
        {{0, 0}, 100, 100, {0, 0}},
        {{100, 100}, 0, 0, {0, 0}},
        {{1000, 2}, 100, 100, {100, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thumbnailSize(c.image, c.boxWidth, c.boxHeight), c.fitted)
            << c.image.width() << " x " << c.image.height() << " into " << c.boxWidth << " x "
            << c.boxHeight;
    }
}

TEST(ImageGeometryTest, NinePiecesInDrawingOrderWithEveryCap) {
    // A 12 x 16 image into (10, 20, 100, 40) with 5-point top and bottom rows and 1-point
    // columns: the bottom row sits at the rectangle's bottom and comes from the image's
    // bottom rows.
    const std::vector<ImagePiece> expected = {
        {{10, 55, 1, 5}, {0, 11, 1, 5}},   // bottom left
        {{11, 55, 98, 5}, {1, 11, 10, 5}}, // bottom edge
        {{109, 55, 1, 5}, {11, 11, 1, 5}}, // bottom right
        {{109, 25, 1, 30}, {11, 5, 1, 6}}, // right edge
        {{10, 25, 1, 30}, {0, 5, 1, 6}},   // left edge
        {{11, 25, 98, 30}, {1, 5, 10, 6}}, // centre
        {{11, 20, 98, 5}, {1, 0, 10, 5}},  // top edge
        {{109, 20, 1, 5}, {11, 0, 1, 5}},  // top right
        {{10, 20, 1, 5}, {0, 0, 1, 5}},    // top left
    };
    EXPECT_EQ(ninePieces({10, 20, 100, 40}, {12, 16}, 5, 5, 1, 1), expected);
}

TEST(ImageGeometryTest, NinePiecesLeaveOutWhatZeroCapsRemove) {
    const QRectF rect(0, 0, 50, 30);
    const QSizeF image(10, 8);
    // No caps (or negative ones): the centre alone, stretched over everything.
    const std::vector<ImagePiece> centreOnly = {{{0, 0, 50, 30}, {0, 0, 10, 8}}};
    EXPECT_EQ(ninePieces(rect, image, 0, 0, 0, 0), centreOnly);
    EXPECT_EQ(ninePieces(rect, image, -3, -1, -2, -7), centreOnly);

    // Only a right cap: the right edge still comes from the image's right strip and goes to
    // the rectangle's right side.
    const std::vector<ImagePiece> rightOnly = {
        {{46, 0, 4, 30}, {6, 0, 4, 8}},
        {{0, 0, 46, 30}, {0, 0, 6, 8}},
    };
    EXPECT_EQ(ninePieces(rect, image, 0, 0, 0, 4), rightOnly);

    // Top and bottom rows without columns: edges and centre only, no corners.
    const std::vector<ImagePiece> rowsOnly = {
        {{0, 27, 50, 3}, {0, 5, 10, 3}},
        {{0, 2, 50, 25}, {0, 2, 10, 3}},
        {{0, 0, 50, 2}, {0, 0, 10, 2}},
    };
    EXPECT_EQ(ninePieces(rect, image, 2, 3, 0, 0), rowsOnly);
}

TEST(ImageGeometryTest, NinePiecesSmallerThanTheCapsAreListedUnchanged) {
    const auto pieces = ninePieces({0, 0, 4, 4}, {10, 10}, 3, 3, 3, 3);
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[5], (ImagePiece{{3, 3, -2, -2}, {3, 3, 4, 4}}));
}

TEST(ImageGeometryTest, NarrowestRepresentationIsTheFirstOfTheNarrowest) {
    EXPECT_EQ(narrowestRepresentationSize(QList<QSize>{{88, 88}, {44, 44}}), QSize(44, 44));
    EXPECT_EQ(narrowestRepresentationSize(QList<QSize>{{44, 44}, {88, 88}}), QSize(44, 44));
    EXPECT_EQ(narrowestRepresentationSize(QList<QSize>{{44, 50}, {44, 40}}), QSize(44, 50));
    EXPECT_EQ(narrowestRepresentationSize(QList<QSize>{}), QSize(0, 0));
}

TEST(ImageGeometryTest, CentredOriginRoundsDown) {
    EXPECT_EQ(centredOrigin({44, 44}, {60, 60}), QPointF(-8, -8));
    EXPECT_EQ(centredOrigin({52, 52}, {42, 42}), QPointF(5, 5));
    EXPECT_EQ(centredOrigin({44, 44}, {45, 47}), QPointF(-1, -2));
    EXPECT_EQ(centredOrigin({44, 44}, {43, 44}), QPointF(0, 0));
}

TEST(ImageGeometryTest, ScaleAndCropFillsTheTargetAndCentresTheOverflow) {
    EXPECT_EQ(scaleAndCropRect({100, 50}, {44, 44}), QRectF(-22, 0, 88, 44));
    EXPECT_EQ(scaleAndCropRect({50, 100}, {44, 44}), QRectF(0, -22, 44, 88));
    EXPECT_EQ(scaleAndCropRect({44, 44}, {88, 88}), QRectF(0, 0, 88, 88));
    EXPECT_EQ(scaleAndCropRect({20, 10}, {40, 10}), QRectF(0, -5, 40, 20));
    EXPECT_TRUE(scaleAndCropRect({0, 0}, {44, 44}).isEmpty());
}

} // namespace
} // namespace ui::imagegeometry
