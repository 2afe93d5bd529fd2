#pragma once

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/api/ContactSearchRecords.h"

#include <vector>

namespace groupstest {

// "Connection/SearchContacts" for as long as it lives: every search is kept, unanswered, for
// the test to answer; the people it makes are released with it.
class FakeContactSearch final {
public:
    FakeContactSearch() { api::VX_RegisterFunction("Connection/SearchContacts", &search, this); }
    ~FakeContactSearch() {
        api::VX_UnregisterFunction("Connection/SearchContacts");
        for (Q::Contact* contact : people_) {
            api::VX_ReleaseContact(contact);
        }
    }
    FakeContactSearch(const FakeContactSearch&) = delete;
    FakeContactSearch& operator=(const FakeContactSearch&) = delete;

    // A person a search may find.
    Q::Contact* person(long long id, const char* nickname) {
        Q::Contact* contact = api::VX_CreateContact(nullptr);
        contact->id = id;
        contact->nickname = nickname;
        people_.push_back(contact);
        return contact;
    }

    static void answer(const api::ContactSearchCommand& search,
                       const std::vector<Q::Contact*>& found) {
        api::ContactSearchOutcome outcome;
        outcome.succeeded = true;
        outcome.results = found;
        search.completion(outcome);
    }

    // The people made, in order.
    [[nodiscard]] const std::vector<Q::Contact*>& people() const { return people_; }

    // The searches asked for, oldest first.
    std::vector<api::ContactSearchCommand> calls;

private:
    static std::size_t search(void* context, void* argument) {
        static_cast<FakeContactSearch*>(context)->calls.push_back(
            *static_cast<const api::ContactSearchCommand*>(argument));
        return 1;
    }

    std::vector<Q::Contact*> people_;
};

} // namespace groupstest
