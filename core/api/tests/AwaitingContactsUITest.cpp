#include "core/api/AwaitingContactsUI.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using AwaitingContactsUITest = qvtest::StoreFixture;

// The records themselves belong to the protocol client; the list only keeps their addresses.
AwaitingContact* record(int index) {
    static char storage[4];
    return reinterpret_cast<AwaitingContact*>(&storage[index]);
}

int shownCount() {
    return vexilon::Data::Instance()->GetVariable("Connection/AwaitingContacts")->GetInt();
}

TEST_F(AwaitingContactsUITest, TokensKeepTheListAndItsCountInArrivalOrder) {
    auto first = std::make_unique<AwaitingContactUI>(record(0));
    auto second = std::make_unique<AwaitingContactUI>(record(1));
    auto third = std::make_unique<AwaitingContactUI>(record(2));
    EXPECT_EQ(shownCount(), 3);

    second.reset();
    EXPECT_EQ(AwaitingContactsUI::Instance()->records(),
              (std::vector<AwaitingContact*>{record(0), record(2)}));
    EXPECT_EQ(shownCount(), 2);

    // A second token of a record on show: the first entry of it leaves first.
    auto again = std::make_unique<AwaitingContactUI>(record(0));
    first.reset();
    EXPECT_EQ(AwaitingContactsUI::Instance()->records(),
              (std::vector<AwaitingContact*>{record(2), record(0)}));

    again.reset();
    third.reset();
    EXPECT_TRUE(AwaitingContactsUI::Instance()->records().empty());
    EXPECT_EQ(shownCount(), 0);
}

TEST_F(AwaitingContactsUITest, ATokenWhoseRecordIsNotOnTheListOnlyPublishesTheCount) {
    auto stray = std::make_unique<AwaitingContactUI>(record(0));
    // The list is made afresh under the token: the fixture's list ends through its owner's
    // guard (DestroyInstance), and a new one stands in for the rest of the test.
    AwaitingContactsUI::DestroyInstance();
    const fwk::Singleton<AwaitingContactsUI>::Installed fresh(
        std::make_unique<AwaitingContactsUI>());
    auto shown = std::make_unique<AwaitingContactUI>(record(1));
    data().GetVariable("Connection/AwaitingContacts")->SetInt(9);

    stray.reset();
    EXPECT_EQ(AwaitingContactsUI::Instance()->records(), std::vector<AwaitingContact*>{record(1)});
    EXPECT_EQ(shownCount(), 1);
}

} // namespace
