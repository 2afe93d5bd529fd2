/*
 * Connects signals of the core to an action given as a std::function. Each factory first builds
 * the wrapper around a shared action, then subscribes with a callable that holds its own share of
 * that action and no pointer to the wrapper. A signal therefore runs from the callable straight to
 * the static fire, which needs no living wrapper.
 */
#include "ui/common/VXSubscription.h"

#include "platform/dispatch/MainThread.h"

#include <utility>

namespace ui {

VXSubscription::VXSubscription(Kind kind, SharedAction action)
    : kind_(kind), action_(std::move(action)) {}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithEvent(const char* event,
                                                                      Action action) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<VXSubscription> wrapper(
        new VXSubscription(Kind::Event, std::make_shared<const Action>(std::move(action))));
    wrapper->subscription_ = api::ScopedSubscription::Event(event, wrapper->callable());
    return wrapper;
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithVariant(const char* variable,
                                                                        Action action) {
    std::unique_ptr<VXSubscription> wrapper(
        new VXSubscription(Kind::Variant, std::make_shared<const Action>(std::move(action))));
    // A variable's signal passes no argument.
    wrapper->subscription_ = api::ScopedSubscription::Variable(
        variable, [call = wrapper->callable()]() mutable { call(nullptr); });
    return wrapper;
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithService(ServiceHandle* service,
                                                                        Action action) {
    std::unique_ptr<VXSubscription> wrapper(
        new VXSubscription(Kind::Service, std::make_shared<const Action>(std::move(action))));
    // The handle reaches the action as void*; the action must cast it back to ServiceHandle* and
    // no other type.
    wrapper->subscription_ = api::ScopedSubscription::Service(
        service, [call = wrapper->callable()](ServiceHandle* changed) mutable { call(changed); });
    return wrapper;
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithMessage(Q::Message* message,
                                                                        Action action) {
    std::unique_ptr<VXSubscription> wrapper(
        new VXSubscription(Kind::Message, std::make_shared<const Action>(std::move(action))));
    wrapper->subscription_ = api::ScopedSubscription::Message(
        message, [call = wrapper->callable()](Q::Message* changed) mutable { call(changed); });
    return wrapper;
}

void VXSubscription::OnSubscriptionFired(void* argument) const {
    // Calling this by hand needs a living wrapper, unlike the callables.
    fire(*action_, argument);
}

void VXSubscription::fire(const Action& action, void* argument) {
    QV_ASSERT_MAIN_THREAD();
    // An empty std::function throws when called, so a wrapper made without an action ignores its
    // signals.
    if (action) {
        action(argument);
    }
}

} // namespace ui
