#include "tests/support/TestApplication.h"
#include "ui/common/BadgeGeometry.h"
#include "ui/common/DockTilePainter.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

using ui::BadgeGeometry;

TEST(BadgeGeometryTest, TileCountsSplitPrivateFromGroupMessages) {
    struct Case {
        std::int64_t unmuted;
        std::int64_t privateTotal;
        const char* label;
        std::int32_t secondary;
    };
    const Case cases[] = {
        {7, 2, "2", 5}, // private and group messages unread
        {5, 0, "", 5},  // only group messages: no label
        {3, 3, "3", 0}, // only private ones: no second badge
        {0, 0, "", 0},
        // Private messages of muted contacts are not in the unmuted total.
        {1, 4, "4", -3},
    };
    for (const Case& c : cases) {
        const BadgeGeometry::TileCounts counts =
            BadgeGeometry::tileCounts(c.unmuted, c.privateTotal);
        EXPECT_EQ(counts.label, QString::fromLatin1(c.label)) << c.unmuted << " " << c.privateTotal;
        EXPECT_EQ(counts.secondaryBadge, c.secondary) << c.unmuted << " " << c.privateTotal;
    }
}

TEST(BadgeGeometryTest, TheSecondTileBadgeGrowsLeftFromTheBottomRight) {
    const BadgeGeometry::TileBadge badge = BadgeGeometry::tileBadge({128, 128}, {14, 29});
    // bh = 32, bw = 0.15 * 128 + 14 = 33.2, origin (0.95 * 128 - bw, 0.05 * 128).
    EXPECT_DOUBLE_EQ(badge.badge.height(), 32);
    EXPECT_DOUBLE_EQ(badge.badge.width(), 33.2);
    EXPECT_DOUBLE_EQ(badge.badge.x(), 121.6 - 33.2);
    EXPECT_DOUBLE_EQ(badge.badge.y(), 6.4);
    EXPECT_DOUBLE_EQ(badge.badge.right(), 121.6);
    EXPECT_DOUBLE_EQ(badge.radius, 16);
    // The text's rectangle is lowered by floor((32 - 29) / 2) = 1.
    EXPECT_EQ(badge.text, QRectF(badge.badge.x(), 5.4, 33.2, 32));

    const BadgeGeometry::TileBadge wide = BadgeGeometry::tileBadge({128, 128}, {40, 29});
    EXPECT_DOUBLE_EQ(wide.badge.right(), badge.badge.right());
    EXPECT_LT(wide.badge.x(), badge.badge.x());
}

TEST(BadgeGeometryTest, TheLabelBadgeMirrorsToTheTopAndFlipsForTheScreen) {
    const BadgeGeometry::TileBadge bottom = BadgeGeometry::tileBadge({128, 128}, {14, 29});
    const BadgeGeometry::TileBadge top = BadgeGeometry::tileLabelBadge({128, 128}, {14, 29});
    EXPECT_NEAR(top.badge.top(), 128 - 6.4 - 32, 1e-9);
    EXPECT_DOUBLE_EQ(top.badge.x(), bottom.badge.x());
    // On screen (y downwards) the label sits 6.4 below the top edge.
    EXPECT_NEAR(BadgeGeometry::flipped(top.badge, 128).y(), 6.4, 1e-9);
    EXPECT_NEAR(BadgeGeometry::flipped(bottom.badge, 128).bottom(), 128 - 6.4, 1e-9);
}

TEST(BadgeGeometryTest, CellBadgesKeepTheirRightEdgeAndAMinimumWidth) {
    const BadgeGeometry::CellMetrics metrics;
    const QRectF frame(10, 100, 200, 30);
    // One digit: 2 * 4 + 7 = 15 is below the minimum of 20.
    const BadgeGeometry::CellBadge small = BadgeGeometry::cellBadge(frame, 7, metrics);
    EXPECT_EQ(small.badge, QRectF(185, 108, 20, 14));
    EXPECT_EQ(small.textOrigin, QPointF(191, 108)); // 4 + 2 inside the badge
    // A wide count grows leftwards, 5 points from the frame's right edge.
    const BadgeGeometry::CellBadge wide = BadgeGeometry::cellBadge(frame, 30.7, metrics);
    EXPECT_EQ(wide.badge, QRectF(167, 108, 38, 14));
    EXPECT_EQ(wide.textOrigin, QPointF(171, 108));
    EXPECT_DOUBLE_EQ(wide.badge.right(), frame.right() - 5);
}

TEST(DockTilePainterTest, PalesTheIconButNotTheBadgesWhileOffline) {
    qvtest::testApplication<QGuiApplication>();
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 0, 200));
    ui::DockTilePainter::Tile tile;
    tile.applicationIcon = icon;
    tile.connected = true;
    const QImage online = ui::DockTilePainter::paint(tile);
    tile.connected = false;
    const QImage offline = ui::DockTilePainter::paint(tile);
    EXPECT_EQ(online.pixelColor(10, 64), QColor(0, 0, 200));
    const QColor pale = offline.pixelColor(10, 64);
    EXPECT_NEAR(pale.red(), 128, 2);
    EXPECT_NEAR(pale.blue(), 228, 2);

    // A transparent corner stays transparent: the paling keeps to the picture.
    icon.setPixelColor(0, 0, Qt::transparent);
    tile.applicationIcon = icon;
    EXPECT_EQ(ui::DockTilePainter::paint(tile).pixelColor(0, 0).alpha(), 0);

    // The second badge's fill at the bottom right is drawn over the paling, unpaled.
    tile.secondaryBadge = 5;
    const QImage badged = ui::DockTilePainter::paint(tile);
    const BadgeGeometry::TileBadge badge = BadgeGeometry::tileBadge({128, 128}, {14, 29});
    const QRectF shape = BadgeGeometry::flipped(badge.badge, 128);
    const QColor fill =
        badged.pixelColor(static_cast<int>(shape.left() + 4), static_cast<int>(shape.center().y()));
    EXPECT_EQ(fill, QColor(97, 111, 137));
    // Icons are scaled down from the tile.
    EXPECT_EQ(ui::DockTilePainter::paint(tile, 32).size(), QSize(32, 32));
}

} // namespace
