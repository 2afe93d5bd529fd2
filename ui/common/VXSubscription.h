#pragma once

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

// Hands one subscription of the core (a named event, a named variable, a service or a
// message) to a user-interface object as an ordinary call, and ends the subscription when
// freed. It holds no reference to the receiver: its owner frees it before the receiver goes.
// Main thread only.
class VXSubscription final {
public:
    // Called with the pointer the core passed with the signal (an event's argument).
    using Action = std::function<void(void* argument)>;

    explicit VXSubscription(Action action);
    ~VXSubscription();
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

    void OnSubscriptionFired(void* argument);

    [[nodiscard]] vexilon::Subscription* hEventSubscription() const { return hEvent_; }
    [[nodiscard]] vexilon::Subscription* hServiceSubscription() const { return hService_; }
    [[nodiscard]] vexilon::Subscription* hVariantSubscription() const { return hVariant_; }
    [[nodiscard]] vexilon::Subscription* hMessageSubscription() const { return hMessage_; }

private:
    static void Fired(void* context, void* argument);

    vexilon::Subscription* hEvent_ = nullptr;
    vexilon::Subscription* hService_ = nullptr;
    vexilon::Subscription* hVariant_ = nullptr;
    vexilon::Subscription* hMessage_ = nullptr;
    Action action_;
};

} // namespace ui
