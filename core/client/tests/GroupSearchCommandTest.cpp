/*
 * Sends group searches through the fixture's Call with an offline client, checking that they end
 * within the call and leave no web request behind.
 */
#include "core/api/GroupSearchRecords.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/CommandsFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GroupSearchCommandTest : public commandstest::CommandsFixture {};

TEST_F(GroupSearchCommandTest, AnOfflineSearchEndsAtOnceWithNoGroupsAndSendsNothing) {
    std::vector<std::size_t> calls;
    api::GroupSearchCommand command;
    command.action = "quorvane_groups";
    command.maxResults = 4;
    command.completion = [&calls](const std::vector<Q::Group*>& results) {
        calls.push_back(results.size());
    };
    (void)TakeOutput();

    EXPECT_EQ(Call("Connection/SearchGroups", &command), 1U);
    // The braces make one element of value 0: one call with no groups. An empty vector would mean
    // the completion never ran.
    EXPECT_EQ(calls, std::vector<std::size_t>{0});
    EXPECT_EQ(TakeOutput(), "");
    EXPECT_EQ(client().WebRequests().WaitingCount(), 0U);
    EXPECT_TRUE(client().WebRequests().InFlight().empty());
}

TEST_F(GroupSearchCommandTest, ASearchWithoutARecordIsRefused) {
    EXPECT_EQ(Call("Connection/SearchGroups", nullptr), 0U);
}

TEST_F(GroupSearchCommandTest, ASearchWithoutACompletionStillEnds) {
    api::GroupSearchCommand command;
    command.action = "quorvane_groups";
    // An unset completion still gives 1, unlike the null record above, which gives 0.
    EXPECT_EQ(Call("Connection/SearchGroups", &command), 1U);
    EXPECT_EQ(client().WebRequests().WaitingCount(), 0U);
}

} // namespace
