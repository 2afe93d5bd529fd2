/*
 * Checks which states QuorvaneDockTileView sends to its tile, with a tile that records them
 * instead of drawing. The tests change core variables and move the session's timers by hand, so
 * the delay is checked without waiting for it.
 */
#include "ui/quorvane/shell/QuorvaneDockTileView.h"
#include "ui/quorvane/shell/tests/ShellTestSession.h"

#include "core/api/ApiVariables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::DockTileState;

class RecordingTile final : public shell::DockTile {
public:
    void display(const DockTileState& state) override { shown.push_back(state); }
    std::vector<DockTileState> shown;
};

class DockTileTest : public ::testing::Test {
protected:
    // Declared first, so the session exists before the other members and outlives them, as well as
    // the view each test creates.
    shelltest::ShellTestSession session_;
    RecordingTile tile_;
    std::int64_t privateTotal_ = 0;
};

TEST_F(DockTileTest, PrivateMessagesAreTheLabelTheRestTheSecondBadge) {
    shell::QuorvaneDockTileView view(tile_, [this] { return privateTotal_; });
    ASSERT_EQ(tile_.shown.size(), 1U);
    EXPECT_EQ(tile_.shown.back(), (DockTileState{false, {}, 0}));

    // Set before the variable, because the change of the variable is what makes the view ask for
    // the private total. Of 7 unread messages 2 are private, which leaves 5 for the second badge.
    privateTotal_ = 2;
    api::VX_SetVariableInt64("messages.unread.unmuted", 7);
    EXPECT_EQ(tile_.shown.back(), (DockTileState{false, QStringLiteral("2"), 5}));
    EXPECT_EQ(view.secondaryBadge(), 5);

    // Only group messages: no label.
    privateTotal_ = 0;
    api::VX_SetVariableInt64("messages.unread.unmuted", 4);
    EXPECT_EQ(tile_.shown.back(), (DockTileState{false, {}, 4}));
}

TEST_F(DockTileTest, ConnectionChangesAreDrawnHalfASecondLater) {
    shell::QuorvaneDockTileView view(tile_, [this] { return privateTotal_; });
    const std::size_t before = tile_.shown.size();
    api::VX_SetVariableInt("connection.state", 100);
    EXPECT_EQ(tile_.shown.size(), before);
    // The limit is exact: nothing is drawn after 499 ms, and one more millisecond brings the
    // drawing.
    session_.timers.advance(499);
    EXPECT_EQ(tile_.shown.size(), before);
    session_.timers.advance(1);
    ASSERT_EQ(tile_.shown.size(), before + 1);
    EXPECT_TRUE(tile_.shown.back().connected);

    // A burst of changes is drawn once.
    api::VX_SetVariableInt("connection.state", 110);
    // Falls within the same delay as the 110 before it, so only this last value is drawn.
    api::VX_SetVariableInt("connection.state", 0);
    session_.timers.advance(500);
    ASSERT_EQ(tile_.shown.size(), before + 2);
    EXPECT_FALSE(tile_.shown.back().connected);
}

} // namespace
