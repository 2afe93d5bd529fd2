/*
 * Checks a store of contact requests that mirrors what it holds in two shared places: a count in
 * the variable Connection/AwaitingContacts and the record list of AwaitingContactsUI. Adding a
 * request to the store makes a record that appears in both; removing, replacing or clearing takes
 * it out again. The tests also count references, since a record holds its contact and its service
 * for as long as it lives.
 */
#include "core/api/AwaitingContact.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/AwaitingContactsUI.h"
#include "core/api/Contact.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/tests/RequestsFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class AwaitingContactTest : public qvtest::RequestsFixture {
protected:
    AwaitingContactRequests& store() { return host->awaiting; }

    static int shownCount() { return api::VX_GetVariableInt("Connection/AwaitingContacts"); }
    static const std::vector<AwaitingContact*>& shown() {
        return AwaitingContactsUI::Instance()->records();
    }
    // The store owns the record, so the pointer is good until the request is removed or replaced;
    // at() throws for an id that is not waiting.
    AwaitingContact* stored(std::int64_t id) { return store().requests().at(id).get(); }
};

TEST_F(AwaitingContactTest, RequestsAreShownAndCountedWhileTheyWait) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Contact* const ben = MakeContact(12, "ben");
    store().Add(11, "hi, it's anna", anna);
    store().Add(12, "ben here", ben);
    EXPECT_EQ(shownCount(), 2);
    EXPECT_EQ(shown(), (std::vector<AwaitingContact*>{stored(11), stored(12)}));

    const AwaitingContact& record = *stored(11);
    EXPECT_EQ(record.service(), service);
    EXPECT_EQ(record.contact(), anna);
    EXPECT_EQ(record.requestId(), 11);
    EXPECT_EQ(record.message(), "hi, it's anna");
    EXPECT_EQ(record.state, 0);
    EXPECT_TRUE(record.isShown());

    store().Remove(11);
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(shown(), std::vector<AwaitingContact*>{stored(12)});

    // Unknown ids change nothing.
    store().Remove(11);
    store().Remove(99);
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(store().requests().size(), 1U);
}

TEST_F(AwaitingContactTest, ASecondRequestFromTheSameUserReplacesTheFirst) {
    Q::Contact* const anna = MakeContact(11, "anna");
    store().Add(11, "first", anna);
    store().Add(11, "second", anna);
    EXPECT_EQ(shownCount(), 1);
    // stored(11) is looked up again here, since the second Add may have freed the first record.
    EXPECT_EQ(shown(), std::vector<AwaitingContact*>{stored(11)});
    EXPECT_EQ(stored(11)->message(), "second");
    // The store's record is the contact's only other holder.
    EXPECT_EQ(anna->refCount(), 2);
}

TEST_F(AwaitingContactTest, ClearAndTheSessionEndTakeEveryRequestOffTheList) {
    for (long long id : {21, 22, 23}) {
        store().Add(id, "hello", MakeContact(id));
    }
    EXPECT_EQ(shownCount(), 3);
    store().Clear();
    EXPECT_EQ(shownCount(), 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(store().requests().empty());

    // A store that goes away takes its requests with it.
    {
        // A second store on the same service; its destructor, not Clear, has to take the request
        // off.
        AwaitingContactRequests other(service);
        other.Add(24, "hello", MakeContact(24));
        EXPECT_EQ(shownCount(), 1);
    }
    EXPECT_EQ(shownCount(), 0);
}

TEST_F(AwaitingContactTest, ACopyKeepsItsContactAliveButIsNeverShown) {
    Q::Contact* const anna = MakeContact(11, "anna");
    store().Add(11, "hi", anna);
    stored(11)->state = 5;
    // Counted with the stored record already holding the service: the copy makes it one more, and
    // with both gone it is one less.
    const std::uint32_t serviceRefs = api::VX_GetRefCount(service);

    auto copy = std::make_unique<AwaitingContact>(*stored(11));
    EXPECT_FALSE(copy->isShown());
    EXPECT_EQ(copy->state, 5);
    EXPECT_EQ(copy->message(), "hi");
    EXPECT_EQ(api::VX_GetRefCount(service), serviceRefs + 1);
    EXPECT_EQ(shownCount(), 1);

    store().Remove(11);
    EXPECT_EQ(shownCount(), 0);
    // The test's reference and the copy's.
    EXPECT_EQ(anna->refCount(), 2);
    EXPECT_EQ(copy->contact(), anna);

    copy.reset();
    EXPECT_EQ(shownCount(), 0);
    EXPECT_EQ(anna->refCount(), 1);
    EXPECT_EQ(api::VX_GetRefCount(service), serviceRefs - 1);
}

TEST_F(AwaitingContactTest, TheStoreMakesItsRecordsWithItsCurrentService) {
    Q::Contact* const anna = MakeContact(11);
    const std::uint32_t before = api::VX_GetRefCount(service);
    ServiceHandle* const other = api::NewServiceHandle();
    // The store trades its reference: one less on the old service, and two on the new one, the
    // test's and the store's. The record added next makes it three.
    store().SetService(other);
    EXPECT_EQ(api::VX_GetRefCount(service), before - 1);
    EXPECT_EQ(api::VX_GetRefCount(other), 2U);

    store().Add(11, "hi", anna);
    EXPECT_EQ(stored(11)->service(), other);
    EXPECT_EQ(api::VX_GetRefCount(other), 3U);

    // The record keeps the service it was made with, so the other service loses the store's
    // reference here and the record's in Clear, which leaves the test's own.
    store().SetService(service);
    store().Clear();
    EXPECT_EQ(api::VX_GetRefCount(other), 1U);
    EXPECT_EQ(api::VX_GetRefCount(service), before);
    api::VX_ReleaseService(other);

    // An empty record holds nothing.
    const AwaitingContact empty;
    EXPECT_EQ(empty.service(), nullptr);
    EXPECT_EQ(empty.contact(), nullptr);
    EXPECT_FALSE(empty.isShown());
}

} // namespace
