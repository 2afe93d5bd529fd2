#pragma once

#include "core/api/ScopedSubscription.h"

#include <functional>
#include <memory>

struct ServiceHandle;

namespace Q {
class Message;
} // namespace Q

namespace vexilon {
class Subscription;
} // namespace vexilon

namespace ui {

// The user interface's wrapper over one scoped subscription of the core (a named event, a
// named variable, a service or a message): hands the pointer that the core passes with the
// signal to an action, and ends the subscription when freed. It holds no reference to the
// receiver: its owner frees it before the receiver goes. The action may free its own wrapper,
// or another one, while it runs. Main thread only.
class VXSubscription final {
public:
    // Called with the pointer the core passed with the signal (an event's argument).
    using Action = std::function<void(void* argument)>;

    VXSubscription(const VXSubscription&) = delete;
    VXSubscription& operator=(const VXSubscription&) = delete;

    // Each returns a wrapper subscribed already. A null service or message gives a wrapper
    // that hears nothing.
    [[nodiscard]] static std::unique_ptr<VXSubscription> subscriptionWithEvent(const char* event,
                                                                               Action action);
    [[nodiscard]] static std::unique_ptr<VXSubscription>
    subscriptionWithVariant(const char* variable, Action action);
    [[nodiscard]] static std::unique_ptr<VXSubscription>
    subscriptionWithService(ServiceHandle* service, Action action);
    [[nodiscard]] static std::unique_ptr<VXSubscription>
    subscriptionWithMessage(Q::Message* message, Action action);

    // What every emission does: hands the argument to the action.
    void OnSubscriptionFired(void* argument) const;

    // The core's subscription of the kind the wrapper was made for; null for the others.
    [[nodiscard]] vexilon::Subscription* hEventSubscription() const { return of(Kind::Event); }
    [[nodiscard]] vexilon::Subscription* hServiceSubscription() const { return of(Kind::Service); }
    [[nodiscard]] vexilon::Subscription* hVariantSubscription() const { return of(Kind::Variant); }
    [[nodiscard]] vexilon::Subscription* hMessageSubscription() const { return of(Kind::Message); }

private:
    enum class Kind { Event, Variant, Service, Message };
    // Shared with the subscription's callable, so that it outlives a wrapper freed by its
    // own action.
    using SharedAction = std::shared_ptr<const Action>;

    VXSubscription(Kind kind, SharedAction action);
    static void fire(const Action& action, void* argument);
    [[nodiscard]] auto callable() const {
        return [action = action_](void* argument) { fire(*action, argument); };
    }
    [[nodiscard]] vexilon::Subscription* of(Kind kind) const {
        return kind == kind_ ? subscription_.get() : nullptr;
    }

    Kind kind_ = Kind::Event;
    SharedAction action_;
    api::ScopedSubscription subscription_;
};

} // namespace ui
