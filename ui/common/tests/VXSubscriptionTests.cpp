/*
 * Checks the wrapper that ties a callback to an event, a variable, a service or a message and ends
 * the subscription when it is freed. The tests cause real changes through the API on top of the
 * store fixture and record the pointer that each callback receives. After the wrapper is reset
 * they cause another change and expect silence.
 */
#include "ui/common/VXSubscription.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ui::VXSubscription;

class Subscription : public qvtest::StoreFixture {
protected:
    // The action writes into the fixture, so the wrappers made with it must be gone before the
    // fixture is.
    VXSubscription::Action record() {
        return [this](void* argument) { arguments.push_back(argument); };
    }

    std::vector<void*> arguments;
};

TEST_F(Subscription, EventReachesTheActionWithItsArgumentUntilFreed) {
    auto wrapper = VXSubscription::subscriptionWithEvent("uikit.test.event", record());
    ASSERT_NE(wrapper->hEventSubscription(), nullptr);
    EXPECT_EQ(wrapper->hVariantSubscription(), nullptr);

    int payload = 7;
    // The return value counts the subscribers reached, 1 here and 0 once the wrapper is freed.
    EXPECT_EQ(api::VX_EmitEvent("uikit.test.event", &payload), 1U);
    EXPECT_EQ(arguments, (std::vector<void*>{&payload}));

    wrapper.reset();
    EXPECT_EQ(api::VX_EmitEvent("uikit.test.event", &payload), 0U);
    EXPECT_EQ(arguments.size(), 1U);
}

TEST_F(Subscription, VariableChangesReachTheActionUntilFreed) {
    auto wrapper = VXSubscription::subscriptionWithVariant("uikit.test.variable", record());
    ASSERT_NE(wrapper->hVariantSubscription(), nullptr);
    api::VX_SetVariableInt("uikit.test.variable", 1);
    api::VX_SetVariableInt("uikit.test.variable", 1); // unchanged: no signal
    api::VX_SetVariableInt("uikit.test.variable", 2);
    // Three assignments give two signals, because the second one stores the value already there.
    EXPECT_EQ(arguments.size(), 2U);

    wrapper.reset();
    api::VX_SetVariableInt("uikit.test.variable", 3);
    EXPECT_EQ(arguments.size(), 2U);
}

TEST_F(Subscription, ServiceChangesReachTheActionUntilFreed) {
    ServiceHandle* const mine = api::VX_GetMyService();
    auto wrapper = VXSubscription::subscriptionWithService(mine, record());
    ASSERT_NE(wrapper->hServiceSubscription(), nullptr);

    VX_SERVICEDATA change;
    // The flag names the field that the change carries.
    change.uFlags = VX_SERVICEDATA::kNickName;
    change.szNickName = "first";
    api::VX_UpdateService(mine, &change);
    EXPECT_EQ(arguments, (std::vector<void*>{mine}));

    wrapper.reset();
    // A different name makes this a real change, so the silence comes from the freed wrapper and
    // not from an unchanged value.
    change.szNickName = "second";
    api::VX_UpdateService(mine, &change);
    EXPECT_EQ(arguments.size(), 1U);
    api::VX_ReleaseService(mine);
}

// A wrapper is returned even for null and can be used, but its handle is null.
TEST_F(Subscription, NullServiceOrMessageHearsNothing) {
    EXPECT_EQ(VXSubscription::subscriptionWithService(nullptr, record())->hServiceSubscription(),
              nullptr);
    EXPECT_EQ(VXSubscription::subscriptionWithMessage(nullptr, record())->hMessageSubscription(),
              nullptr);
}

TEST_F(Subscription, AnActionMayFreeItsOwnWrapper) {
    // The action frees the wrapper that holds it, then reads its own capture: the capture must
    // outlive the wrapper until the call ends.
    std::unique_ptr<VXSubscription> wrapper;
    std::vector<std::string> heard;
    wrapper = VXSubscription::subscriptionWithEvent(
        "uikit.test.event", [&wrapper, &heard, name = std::string("first wrapper")](void*) {
            wrapper.reset();
            heard.push_back(name);
        });
    int later = 0;
    // The wrapper has to be kept in a variable, since a discarded one would unsubscribe at once.
    const auto staying =
        VXSubscription::subscriptionWithEvent("uikit.test.event", [&later](void*) { ++later; });

    // The first event frees the first wrapper during delivery and must still reach the second
    // subscriber. The second event reaches that one alone, which gives one name and a count of 2.
    api::VX_EmitEvent("uikit.test.event", nullptr);
    api::VX_EmitEvent("uikit.test.event", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first wrapper"}));
    EXPECT_EQ(later, 2);
}

} // namespace
