/*
 * Drives a group join started from a chat, with subscribe calls recorded by the fixture and
 * answered by code from the test. A plain widget serves as the chat window, which the join object
 * reaches through a callback. The tests follow the sheets from progress to password to alert, then
 * end the join or the window while an answer or a sheet is outstanding.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "tests/support/TestApplication.h"
#include "ui/quorvane/chat/ChatGroupJoin.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A group named in a chat is joined with the sheets on the chat window.
class ChatGroupJoinTest : public groupstest::GroupsFixture {
protected:
    ChatGroupJoinTest() {
        qvtest::testApplication<QApplication>();
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QStringLiteral("Alice"));
        window_->show();
        join_ = std::make_unique<chat::ChatGroupJoin>(
            alerts_, [this]() -> const void* { return window_.get(); });
    }

    // Members end in reverse order, so the join object normally goes before the window; the last
    // test turns that round by hand.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<chat::ChatGroupJoin> join_;
};

TEST_F(ChatGroupJoinTest, ANamedGroupIsJoinedWithItsPasswordOnTheChatWindow) {
    join_->setGroupName(QStringLiteral("Secret Garden"));
    join_->joinGroup();
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    EXPECT_EQ(subscribeCalls_[0].name, "Secret Garden");
    auto& progress =
        dynamic_cast<groups::VXProgressWindowController&>(join_->progressWindowController());
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.parentWidget(), window_.get());

    // Code 13 swaps the progress sheet for the password sheet, whose join button makes a second
    // subscribe call.
    answer(subscribeCalls_.back(), 13);
    EXPECT_FALSE(progress.isVisible());
    auto& password =
        dynamic_cast<groups::VXGroupPasswordWindowController&>(join_->passwordWindowController());
    EXPECT_TRUE(password.isVisible());
    EXPECT_EQ(password.parentWidget(), window_.get());
    password.passwordField().setText(QStringLiteral("rose"));
    password.onJoinButton();
    ASSERT_EQ(subscribeCalls_.size(), 2U);
    EXPECT_EQ(subscribeCalls_[1].password, "rose");

    answer(subscribeCalls_.back(), 17);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "Alice");
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "This group is currently full.");
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, window_.get());
}

TEST_F(ChatGroupJoinTest, AnAnswerAfterTheChatWindowHasGoneIsDropped) {
    join_->setGroupName(QStringLiteral("Hikers"));
    join_->joinGroup();
    (void)join_->passwordWindowController();
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    join_.reset();
    // The recorded call outlives the join object, so its answers must find nobody rather than a
    // dangling pointer.
    answer(subscribeCalls_.back(), 13);
    answer(subscribeCalls_.back(), 2);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(ChatGroupJoinTest, TheSheetsMayGoWithTheWindowFirst) {
    join_->setGroupName(QStringLiteral("Hikers"));
    join_->joinGroup();
    answer(subscribeCalls_.back(), 13);
    // The sheets are children of the window and Qt deletes them here; the join object must not
    // delete them again.
    window_.reset();
    join_.reset();
    SUCCEED();
}

} // namespace
