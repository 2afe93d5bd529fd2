/*
 * Tests api::ScopedSubscription, a handle that keeps a callable or a member function subscribed
 * until the handle is reset, assigned over or destroyed. The tests subscribe through its
 * factories, cause emissions through the api calls or an object's notifyChanged, and compare what
 * the subscribers recorded. They go from plain delivery and empty handles to moves, then to
 * handles that vanish while the signal is still calling its subscribers, and end with a handle
 * that outlasts the store. Subscribers hold references to locals of the test, so those locals must
 * exist for as long as an emission can reach them.
 */
#include "core/api/ScopedSubscription.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "tests/support/core/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ScopedSubscriptionTest = qvtest::StoreFixture;

// A subscriber with member functions, as a window controller would have.
class Listener {
public:
    // The comparison reaches to_string as an int, so a non-null argument is recorded as "event:1"
    // and null as "event:0".
    void OnEvent(void* argument) {
        heard.push_back("event:" + std::to_string(argument != nullptr));
    }
    void OnVariable() { heard.emplace_back("variable"); }
    void OnService(ServiceHandle* service) {
        heard.push_back("service:" + std::to_string(service != nullptr));
    }
    void OnMessage(Q::Message* /*message*/) { heard.emplace_back("message"); }
    void OnGroup() { heard.emplace_back("group"); }
    void OnContact(Q::Contact* /*contact*/) { heard.emplace_back("contact"); }

    // Entries stay in call order across all kinds, which lets a test check the sequence as well as
    // the content.
    std::vector<std::string> heard;
};

TEST_F(ScopedSubscriptionTest, EveryKindIsHeardUntilTheHandleGoes) {
    ServiceHandle* const mine = api::VX_GetMyService();
    // These objects are given back with release() rather than delete, after the handles that
    // listen to them are gone.
    auto* const message = new Q::Message();
    auto* const group = new Q::Group();
    auto* const contact = new Q::Contact();
    VX_SERVICEDATA nickname{};
    nickname.uFlags = VX_SERVICEDATA::kNickName;
    int argument = 0;
    int round = 0;
    // Each round sends new values, "Al1" and 1, then "Al2" and 2. Setting a variable to the text
    // it already has is not heard, so a repeated value would make the second round silent even if
    // a subscription had survived.
    const auto emitAll = [&] {
        ++round;
        const std::string nick = "Al" + std::to_string(round);
        nickname.szNickName = nick.c_str();
        api::VX_UpdateService(mine, &nickname);
        api::VX_SetVariableInt("connection.state", round);
        message->notifyChanged();
        group->notifyChanged();
        contact->notifyChanged();
        api::VX_EmitEvent("groups.changed", &argument);
    };

    // Untyped pointers let one list hold the arguments of all six kinds; a variable passes no
    // argument, so its lambda records null.
    std::vector<void*> lambdas;
    // Declared outside the block below because the handles call into it through its address; it
    // has to outlive them.
    Listener members;
    {
        // Lambdas with the typed argument, and member functions with or without it.
        std::vector<api::ScopedSubscription> handles;
        handles.push_back(api::ScopedSubscription::Service(
            mine, [&](ServiceHandle* service) { lambdas.push_back(service); }));
        handles.push_back(api::ScopedSubscription::Variable("connection.state",
                                                            [&] { lambdas.push_back(nullptr); }));
        handles.push_back(api::ScopedSubscription::Message(
            message, [&](Q::Message* changed) { lambdas.push_back(changed); }));
        handles.push_back(api::ScopedSubscription::Group(
            group, [&](Q::Group* changed) { lambdas.push_back(changed); }));
        handles.push_back(api::ScopedSubscription::Contact(
            contact, [&](Q::Contact* changed) { lambdas.push_back(changed); }));
        handles.push_back(api::ScopedSubscription::Event(
            "groups.changed", [&](void* given) { lambdas.push_back(given); }));
        // The member function forms take the object and the method separately. OnVariable and
        // OnGroup have no parameter, the others receive the typed pointer.
        handles.push_back(api::ScopedSubscription::Service(mine, &members, &Listener::OnService));
        handles.push_back(
            api::ScopedSubscription::Variable("connection.state", &members, &Listener::OnVariable));
        handles.push_back(
            api::ScopedSubscription::Message(message, &members, &Listener::OnMessage));
        handles.push_back(api::ScopedSubscription::Group(group, &members, &Listener::OnGroup));
        handles.push_back(
            api::ScopedSubscription::Contact(contact, &members, &Listener::OnContact));
        handles.push_back(
            api::ScopedSubscription::Event("groups.changed", &members, &Listener::OnEvent));
        for (const api::ScopedSubscription& handle : handles) {
            EXPECT_TRUE(handle.active());
        }
        emitAll();
    }
    // The expected order is that of the calls in emitAll. Exactly six entries also show that no
    // subscriber was called twice or by another kind's signal.
    EXPECT_THAT(lambdas, ElementsAre(mine, nullptr, message, group, contact, &argument));
    EXPECT_THAT(members.heard,
                ElementsAre("service:1", "variable", "message", "group", "contact", "event:1"));

    // Gone with the handles.
    emitAll();
    // Still the six entries of the first round: the second emitAll added nothing.
    EXPECT_EQ(lambdas.size(), 6U);
    EXPECT_EQ(members.heard.size(), 6U);
    EXPECT_EQ(api::VX_EmitEvent("groups.changed", nullptr), 0U);

    message->release();
    group->release();
    contact->release();
    api::VX_ReleaseService(mine);
}

// A null source yields a handle that tests false instead of a failure, so callers can subscribe
// without checking first. The same parameterless callable is accepted by all four factories.
TEST_F(ScopedSubscriptionTest, NothingToHearGivesAnEmptyHandle) {
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    EXPECT_FALSE(api::ScopedSubscription::Service(nullptr, count));
    EXPECT_FALSE(api::ScopedSubscription::Message(nullptr, count));
    EXPECT_FALSE(api::ScopedSubscription::Group(nullptr, count));
    EXPECT_FALSE(api::ScopedSubscription::Contact(nullptr, count));
    api::ScopedSubscription empty;
    EXPECT_FALSE(empty.active());
    // Resetting a handle that holds nothing is allowed and changes nothing.
    empty.reset();
    EXPECT_EQ(calls, 0);
}

TEST_F(ScopedSubscriptionTest, MovesCarryTheSubscriptionAndAssignmentEndsTheOldOne) {
    std::vector<std::string> heard;
    api::ScopedSubscription first =
        api::ScopedSubscription::Event("messages.new", [&](void*) { heard.emplace_back("first"); });
    api::ScopedSubscription moved(std::move(first));
    EXPECT_FALSE(first.active()); // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_TRUE(moved.active());
    // One entry, not two, shows that the move transferred the subscription and did not duplicate
    // it.
    api::VX_EmitEvent("messages.new", nullptr);
    EXPECT_THAT(heard, ElementsAre("first"));

    // Assigning over a live handle ends what it held; the new one lives on in it.
    moved = api::ScopedSubscription::Event("messages.new",
                                           [&](void*) { heard.emplace_back("second"); });
    heard.clear();
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 1U);
    EXPECT_THAT(heard, ElementsAre("second"));

    // A handle moved into a container that grows keeps working.
    std::vector<api::ScopedSubscription> many;
    // Twenty insertions force the vector to reallocate and move the handles it already holds. The
    // index is captured by value so that each closure keeps its own number.
    for (int i = 0; i < 20; ++i) {
        many.push_back(api::ScopedSubscription::Variable(
            "credits/balance", [&heard, i] { heard.push_back(std::to_string(i)); }));
    }
    heard.clear();
    api::VX_SetVariableInt("credits/balance", 5);
    EXPECT_EQ(heard.size(), 20U);

    moved.reset();
    many.clear();
    heard.clear();
    api::VX_EmitEvent("messages.new", nullptr);
    // The value differs from the 5 set before, so the silence comes from the ended subscriptions
    // and not from an unchanged variable.
    api::VX_SetVariableInt("credits/balance", 6);
    EXPECT_THAT(heard, IsEmpty());
}

TEST_F(ScopedSubscriptionTest, ASubscriberDestroyedDuringAnEmissionIsNotCalledAgain) {
    // Two subscribers that each destroy both handles, itself included, when called: whichever
    // the signal calls first is the only one called, and finishes its own call safely.
    struct Owner {
        // Held by pointer so that the handle object itself can be destroyed in the middle of a
        // call, not merely emptied.
        std::unique_ptr<api::ScopedSubscription> handle;
    };
    Owner a;
    Owner b;
    std::vector<std::string> calls;
    // The name lives in the callable's closure: read after the handle went, it shows the
    // closure outlives the handle until the call ends.
    const auto destroyBoth = [&](const std::string& name) {
        calls.push_back(name);
        a.handle.reset();
        b.handle.reset();
        calls.push_back(name + " done");
    };
    a.handle = std::make_unique<api::ScopedSubscription>(api::ScopedSubscription::Event(
        "messages.new", [&destroyBoth, name = std::string("a")] { destroyBoth(name); }));
    b.handle = std::make_unique<api::ScopedSubscription>(api::ScopedSubscription::Event(
        "messages.new", [&destroyBoth, name = std::string("b")] { destroyBoth(name); }));
    api::VX_EmitEvent("messages.new", nullptr);
    // Two entries mean one call, for example "a" and "a done". The assertion stops the test here
    // otherwise, before the entries are indexed.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1], calls[0] + " done");
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 0U);
    EXPECT_EQ(calls.size(), 2U);

    // A subscriber that ends only itself leaves the later ones in place.
    api::ScopedSubscription once;
    int onceCalls = 0;
    // The handle is declared first and assigned afterwards because the callable refers to it and
    // resets it from inside its own call.
    once = api::ScopedSubscription::Event(
        "messages.new",
        [&] {
            ++onceCalls;
            once.reset();
        },
        true);
    int stays = 0;
    const api::ScopedSubscription staying =
        api::ScopedSubscription::Event("messages.new", [&stays] { ++stays; });
    api::VX_EmitEvent("messages.new", nullptr);
    api::VX_EmitEvent("messages.new", nullptr);
    EXPECT_EQ(onceCalls, 1);
    EXPECT_EQ(stays, 2);
}

TEST_F(ScopedSubscriptionTest, DroppingHandlesDuringAnEmissionLeavesTheRestInOrder) {
    // Five subscribers of one event. The first emission shows the order in which the signal
    // calls them; then the first in that order resets its own handle, and the second drops
    // the fourth. The emission under way still reaches the others, in the same order.
    constexpr int kCount = 5;
    // Sized once and never grown, so the closures can reach handles by index during an emission
    // without elements moving.
    std::vector<api::ScopedSubscription> handles(kCount);
    std::vector<std::function<void()>> actions(kCount);
    std::vector<std::string> heard;
    for (int i = 0; i < kCount; ++i) {
        // The name lives in the closure: read after a reset, it shows the closure lasts
        // until its call ends.
        handles[static_cast<std::size_t>(i)] =
            api::ScopedSubscription::Event("messages.new", [&, i, name = std::to_string(i)] {
                // An empty std::function tests false, so the first emission runs no action and
                // only records names.
                if (const auto& act = actions[static_cast<std::size_t>(i)]) {
                    act();
                }
                heard.push_back(name);
            });
    }
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), static_cast<std::uint64_t>(kCount));
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kCount));
    // The recorded names are turned back into indices, so order[0] is the subscriber called first.
    // The rest of the test uses positions in this list and does not assume that the signal calls
    // in subscription order.
    std::vector<std::size_t> order;
    for (const std::string& name : heard) {
        order.push_back(static_cast<std::size_t>(std::stoi(name)));
    }
    const auto nameAt = [&](std::size_t position) { return std::to_string(order[position]); };

    actions[order[0]] = [&] { handles[order[0]].reset(); };
    // Assigning an empty handle ends the old subscription just as reset() does. The fourth has not
    // been called yet at this point, so it must be skipped.
    actions[order[1]] = [&] { handles[order[3]] = {}; };
    heard.clear();
    // Four subscribers are called, yet the result is 3: it counts those still connected once the
    // emission is over, five less the two dropped on the way.
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 3U);
    EXPECT_THAT(heard, ElementsAre(nameAt(0), nameAt(1), nameAt(2), nameAt(4)));
    EXPECT_FALSE(handles[order[0]].active());
    EXPECT_FALSE(handles[order[3]].active());

    heard.clear();
    // The second subscriber runs its action again, but the handle it empties is already empty, so
    // three remain connected and three are called.
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 3U);
    EXPECT_THAT(heard, ElementsAre(nameAt(1), nameAt(2), nameAt(4)));
}

TEST_F(ScopedSubscriptionTest, AHandleThatOutlivesItsDataStoreEndsQuietly) {
    int calls = 0;
    api::ScopedSubscription handle =
        api::ScopedSubscription::Event("groups.changed", [&calls] { ++calls; });
    destroyStore();
    handle.reset();
    EXPECT_FALSE(handle.active());
    // The new store gives the event somewhere to be emitted; a result of 0 shows that the old
    // subscription did not carry over to it.
    makeStore();
    EXPECT_EQ(api::VX_EmitEvent("groups.changed", nullptr), 0U);
    EXPECT_EQ(calls, 0);
}

} // namespace
