/*
 * Sends contact searches through the fixture's Call while the client is offline, checking that the
 * outcome arrives before Call returns and no web request is queued.
 */
#include "core/api/ContactSearchRecords.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/CommandsFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ContactSearchCommandTest : public commandstest::CommandsFixture {};

TEST_F(ContactSearchCommandTest, AnOfflineSearchFailsAtOnceWithACodeAndSendsNothing) {
    std::vector<api::ContactSearchOutcome> outcomes;
    api::ContactSearchCommand command;
    command.nickname = "bob";
    command.completion = [&outcomes](const api::ContactSearchOutcome& outcome) {
        outcomes.push_back(outcome);
    };
    (void)TakeOutput();

    // 1 means the command was taken, not that the search worked: the failure shows in the outcome.
    EXPECT_EQ(Call("Connection/SearchContacts", &command), 1U);
    // Must stop here on a mismatch, since outcomes[0] is read next.
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_FALSE(outcomes[0].succeeded);
    EXPECT_EQ(outcomes[0].failureKind, api::ContactSearchOutcome::kFailedWithCode);
    EXPECT_TRUE(outcomes[0].results.empty());
    EXPECT_EQ(TakeOutput(), "");
    EXPECT_EQ(client().WebRequests().WaitingCount(), 0U);
}

TEST_F(ContactSearchCommandTest, ASearchWithoutARecordIsRefusedAndOneWithoutACompletionEnds) {
    EXPECT_EQ(Call("Connection/SearchContacts", nullptr), 0U);
    api::ContactSearchCommand command;
    command.nickname = "bob";
    // With no completion set, the return value and the empty queue are what show that it ended.
    EXPECT_EQ(Call("Connection/SearchContacts", &command), 1U);
    EXPECT_EQ(client().WebRequests().WaitingCount(), 0U);
}

} // namespace
