/*
 * Checks how a GroupModel follows a Q::Group. The model copies the group's texts and registers as
 * its observer, so a change reaches the change handler when the group is told to notify. It also
 * holds a reference, which setGroup and the destructor give up together with the observer. The
 * last test sends an avatar through a worker thread and a hand-pumped main queue, which lets it
 * look at the model before and after the picture arrives.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "platform/foundation/Paths.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"
#include "tests/support/ui/CountingAvatarPictures.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

using groups::GroupModel;

// The avatars are pictures, which need the application object of a program with a display.
class GroupModelTest : public groupstest::GroupsFixture {
protected:
    GroupModelTest() { qvtest::testApplication<QGuiApplication>(); }
};

TEST_F(GroupModelTest, TheMemberCountReadsAsText) {
    struct Case {
        unsigned members;
        const char* text;
    };
    // Zero and one have wordings of their own. The largest 32-bit value would read as -1 if the
    // count passed through a signed int.
    for (const Case& row : {Case{0, "No members"}, Case{1, "1 member"}, Case{2, "2 members"},
                            Case{4294967295U, "4294967295 members"}}) {
        const GroupModel model(makeFoundGroup(1, "g", row.members));
        EXPECT_EQ(model.numberOfMembers(), row.members);
        EXPECT_EQ(model.numberOfMembersString().toStdString(), row.text);
    }
}

TEST_F(GroupModelTest, AChangeOfTheGroupIsCopiedAndTold) {
    Q::Group* const group = makeFoundGroup(7001, "Hikers", 5);
    group->description = "Weekend walks";
    GroupModel model(group);
    EXPECT_EQ(model.pGroup(), group);
    EXPECT_EQ(model.name(), "Hikers");
    EXPECT_EQ(model.description(), "Weekend walks");
    EXPECT_EQ(model.avatarImage().isNull(), false);
    int told = 0;
    model.setChangeHandler([&told] { ++told; });

    // Two fields change before one notifyChanged, and the handler runs once: the model is told per
    // notification, not per field.
    group->name = "Hikers & Bikers";
    group->setReportedMemberCount(6);
    group->notifyChanged();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(model.name(), "Hikers & Bikers");
    EXPECT_EQ(model.numberOfMembersString(), "6 members");
    EXPECT_EQ(group->observers().size(), 1U);
}

TEST_F(GroupModelTest, TheModelHoldsItsGroupUntilItLetsGo) {
    // Created directly and not through makeFoundGroup, because the fixture's destructor would
    // release the group a second time after the release below.
    Q::Group* const group = api::VX_CreateGroup(nullptr);
    group->name = "Book Club";
    auto model = std::make_unique<GroupModel>(group);
    api::VX_ReleaseGroup(group);
    // Still alive through the model's reference.
    EXPECT_EQ(model->pGroup()->name, "Book Club");

    Q::Group* const other = makeFoundGroup(2, "Chess", 0);
    model->setGroup(other);
    EXPECT_EQ(model->name(), "Chess");
    model->setGroup(nullptr);
    EXPECT_EQ(model->pGroup(), nullptr);
    EXPECT_EQ(model->name(), "Chess") << "the copies keep their last values";
    EXPECT_TRUE(other->observers().empty());

    // Attached again so that the destructor has an observer to remove.
    model->setGroup(other);
    model.reset();
    EXPECT_TRUE(other->observers().empty());
}

TEST_F(GroupModelTest, TheAvatarIsDecodedOnceAwayFromTheMainThreadAndThenTold) {
    qvtest::PumpableMainQueue main;
    const qvtest::ScopedMainQueue bound(main);
    const qvtest::TempFolder root("qv-group-model");
    platform::Paths::SetRootOverride(root.path());
    ASSERT_FALSE(
        qvtest::CountingAvatarPictures::writeAvatarFile(
            accountHash(), "group7001", qvtest::CountingAvatarPictures::png(200, 200, Qt::green))
            .isEmpty());
    Q::Group* const group = makeOwnGroup(7001, "Hikers");
    // Declared outside the block so that it outlives the model using its cache and can still be
    // asked for its counts afterwards.
    qvtest::CountingAvatarPictures pictures;
    {
        GroupModel model(group, pictures.cache());
        int told = 0;
        model.setChangeHandler([&told] { ++told; });
        EXPECT_NE(model.avatarImage().pixelColor(26, 26), QColor(Qt::green));

        // The order matters: the decode must be finished before the pump, or the queue may not
        // hold its result yet.
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(told, 1);
        EXPECT_EQ(model.avatarImage().pixelColor(26, 26), QColor(Qt::green));

        // Five notifications for the same avatar must not start another decode, so the count below
        // stays at 1.
        for (int change = 0; change < 5; ++change) {
            group->setReportedMemberCount(change);
            group->notifyChanged();
        }
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(model.avatarImage().pixelColor(26, 26), QColor(Qt::green));
    }
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
    platform::Paths::SetRootOverride({});
}

} // namespace
