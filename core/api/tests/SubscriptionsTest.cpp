/*
 * Tests the plain callback interface, in which a subscriber is a function with a context pointer
 * and each successful subscribe call returns a Subscription that the caller must free. Most tests
 * use one callback that appends its argument to a list in the context, then emit and compare the
 * list. A second callback frees subscriptions from within an emission. The last test frees
 * subscriptions whose signal has already gone.
 */
#include "core/api/Subscriptions.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "tests/support/core/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Heard {
    std::vector<void*> arguments;
};

// The context is cast back without a check, so the subscription must have been given the address
// of a Heard that is still alive.
void hear(void* context, void* argument) {
    static_cast<Heard*>(context)->arguments.push_back(argument);
}

using SubscriptionsTest = qvtest::StoreFixture;

TEST_F(SubscriptionsTest, EverySubscriptionEndsWhenItIsFreed) {
    ServiceHandle* mine = api::VX_GetMyService();
    auto* message = new Q::Message();
    auto* group = new Q::Group();
    auto* contact = new Q::Contact();

    Heard heard;
    vexilon::Subscription* service = api::VX_SubscribeService(&hear, mine, &heard);
    vexilon::Subscription* variable = api::VX_SubscribeVariable(&hear, "connection.state", &heard);
    vexilon::Subscription* onMessage = api::VX_SubscribeMessage(&hear, message, &heard);
    vexilon::Subscription* onGroup = api::VX_SubscribeGroup(&hear, group, &heard);
    vexilon::Subscription* onContact = api::VX_SubscribeContact(&hear, contact, &heard);
    vexilon::Subscription* event = api::VX_SubscribeEvent(&hear, "groups.changed", &heard, false);
    ASSERT_TRUE(service && variable && onMessage && onGroup && onContact && event);

    VX_SERVICEDATA nickname{};
    nickname.uFlags = VX_SERVICEDATA::kNickName;
    nickname.szNickName = "Al";
    int argument = 0;
    const auto emitAll = [&] {
        api::VX_UpdateService(mine, &nickname);
        // Adding one to the current value makes sure the text changes in every round, since an
        // unchanged variable notifies nobody.
        api::VX_SetVariableInt("connection.state", api::VX_GetVariableInt("connection.state") + 1);
        message->notifyChanged();
        group->notifyChanged();
        contact->notifyChanged();
        api::VX_EmitEvent("groups.changed", &argument);
    };
    emitAll();
    // The service's handle, null for a variable, the objects themselves, the event's argument.
    EXPECT_THAT(heard.arguments, ElementsAre(mine, nullptr, message, group, contact, &argument));

    // Every Unsubscribe frees every kind.
    api::VX_UnsubscribeEvent(service);
    api::VX_UnsubscribeService(variable);
    api::VX_UnsubscribeVariable(onMessage);
    api::VX_UnsubscribeMessage(onGroup);
    api::VX_UnsubscribeGroup(onContact);
    api::VX_UnsubscribeContact(event);
    heard.arguments.clear();
    emitAll();
    EXPECT_THAT(heard.arguments, IsEmpty());

    message->release();
    group->release();
    contact->release();
    api::VX_ReleaseService(mine);
}

// A missing source or a missing callback gives null instead of a subscription, and freeing null is
// accepted, so a caller can pass the result on unchecked.
TEST_F(SubscriptionsTest, NothingToHearGivesNoSubscription) {
    Heard heard;
    EXPECT_EQ(api::VX_SubscribeService(&hear, nullptr, &heard), nullptr);
    EXPECT_EQ(api::VX_SubscribeMessage(&hear, nullptr, &heard), nullptr);
    EXPECT_EQ(api::VX_SubscribeGroup(&hear, nullptr, &heard), nullptr);
    EXPECT_EQ(api::VX_SubscribeContact(&hear, nullptr, &heard), nullptr);
    EXPECT_EQ(api::VX_SubscribeEvent(nullptr, "groups.changed", &heard, false), nullptr);
    EXPECT_EQ(api::VX_SubscribeVariable(nullptr, "connection.state", &heard), nullptr);
    api::VX_UnsubscribeService(nullptr);
}

// Subscriptions are not merged by callback and context. Setting 10 adds two entries, setting the
// text "10" adds none, and after one is freed setting 11 adds a single entry, which makes three.
TEST_F(SubscriptionsTest, SameCallbackAndContextTwiceAreTwoSubscribers) {
    Heard heard;
    vexilon::Subscription* first = api::VX_SubscribeVariable(&hear, "credits/balance", &heard);
    vexilon::Subscription* second = api::VX_SubscribeVariable(&hear, "credits/balance", &heard);
    api::VX_SetVariableInt("credits/balance", 10);
    EXPECT_EQ(heard.arguments.size(), 2u);
    // Only a change of the text is heard.
    api::VX_SetVariableString("credits/balance", "10");
    EXPECT_EQ(heard.arguments.size(), 2u);
    api::VX_UnsubscribeVariable(first);
    api::VX_SetVariableInt("credits/balance", 11);
    EXPECT_EQ(heard.arguments.size(), 3u);
    api::VX_UnsubscribeVariable(second);
}

// Frees subscriptions while it is being called: its own, another one, or both.
struct Unsubscriber {
    vexilon::Subscription* self = nullptr;
    // Points at the other subscriber's self field, not at the subscription, so that whoever frees
    // it can also clear the owner's pointer.
    vexilon::Subscription** victim = nullptr;
    int calls = 0;
};

// Each pointer is set to null before its subscription is freed, so neither can be freed twice,
// whichever subscriber runs. Without a victim only the subscriber's own subscription goes, while
// its callback is still running.
void unsubscribeDuringEmission(void* context, void*) {
    auto* unsubscriber = static_cast<Unsubscriber*>(context);
    ++unsubscriber->calls;
    if (unsubscriber->victim != nullptr && *unsubscriber->victim != nullptr) {
        api::VX_UnsubscribeEvent(std::exchange(*unsubscriber->victim, nullptr));
    }
    api::VX_UnsubscribeEvent(std::exchange(unsubscriber->self, nullptr));
}

TEST_F(SubscriptionsTest, SubscribersMayLeaveDuringAnEmission) {
    // Whichever of the two the signal calls first frees both; the other is never called.
    Unsubscriber a;
    Unsubscriber b;
    a.self = api::VX_SubscribeEvent(&unsubscribeDuringEmission, "messages.new", &a, false);
    b.self = api::VX_SubscribeEvent(&unsubscribeDuringEmission, "messages.new", &b, false);
    a.victim = &b.self;
    b.victim = &a.self;
    api::VX_EmitEvent("messages.new", nullptr);
    // The sum is checked because the test does not assume which of the two is called first.
    EXPECT_EQ(a.calls + b.calls, 1);
    EXPECT_EQ(a.self, nullptr);
    EXPECT_EQ(b.self, nullptr);
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 0u);

    // A subscriber that frees only itself leaves the others in place.
    Unsubscriber self;
    self.self = api::VX_SubscribeEvent(&unsubscribeDuringEmission, "messages.new", &self, true);
    Heard heard;
    vexilon::Subscription* stays = api::VX_SubscribeEvent(&hear, "messages.new", &heard, false);
    // Both subscribers are called in this first emission, but the result counts those left
    // afterwards, so it is 1 here as well as in the second emission.
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 1u);
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 1u);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(heard.arguments.size(), 2u);
    api::VX_UnsubscribeEvent(stays);
}

TEST_F(SubscriptionsTest, SubscriptionOutlivingItsObjectIsFreedSafely) {
    Heard heard;
    auto* message = new Q::Message();
    vexilon::Subscription* onMessage = api::VX_SubscribeMessage(&hear, message, &heard);
    message->release();
    // Releasing the message ends its signal and detaches the subscription, but the Subscription
    // object still belongs to the subscriber and has to be freed.
    EXPECT_EQ(onMessage->AttachedSignal(), nullptr);
    api::VX_UnsubscribeMessage(onMessage);

    vexilon::Subscription* event = api::VX_SubscribeEvent(&hear, "groups.changed", &heard, false);
    // The event's signal goes with the store, so the subscription is detached in the same way as
    // with the message.
    destroyStore();
    EXPECT_EQ(event->AttachedSignal(), nullptr);
    api::VX_UnsubscribeEvent(event);
    EXPECT_THAT(heard.arguments, IsEmpty());
}

} // namespace
