#pragma once

#include "core/libcommon/Signal.h"

struct ServiceHandle;

namespace Q {
class Contact;
class Group;
class Message;
} // namespace Q

namespace vexilon {

class Service;
class Variant;

// What a subscriber is called with on every emission: the context it gave when it
// subscribed, and the emission's argument (the service's handle for a service, null for a
// variable, the object for a message, group or contact, the event's argument for an event).
using SubscriptionCallback = void (*)(void* context, void* argument);

// One callback with its context, joined to one change signal from its making until it is
// freed; freeing it is the only way to end it. It holds no reference to the object whose
// signal it hears: the subscriber frees the subscription before it lets go of the object.
// When the signal dies first, the subscription is left detached and freeing it later
// touches nothing else. Main thread only.
class Subscription : public fwk::Slot<void*> {
public:
    void Invoke(void* argument) override { callback_(context_, argument); }

    [[nodiscard]] void* Context() const { return context_; }
    [[nodiscard]] SubscriptionCallback Callback() const { return callback_; }

protected:
    Subscription(SubscriptionCallback callback, void* context)
        : context_(context), callback_(callback) {}

private:
    void* context_ = nullptr;
    SubscriptionCallback callback_ = nullptr;
};

// A subscription to the change signal of one object of class T (a service, variable,
// message, group or contact). Always joins the ordinary subscribers.
template <class T>
class ObjectSubscription final : public Subscription {
public:
    ObjectSubscription(SubscriptionCallback callback, void* context, fwk::Signal<void*>& signal)
        : Subscription(callback, context) {
        signal.Connect(*this, false);
    }
};

// A subscription to a named event of the data store; the early ones are called before the
// ordinary ones and are not counted by api::VX_EmitEvent.
class EventSubscription final : public Subscription {
public:
    EventSubscription(SubscriptionCallback callback, void* context, fwk::Signal<void*>& signal,
                      bool early)
        : Subscription(callback, context) {
        signal.Connect(*this, early);
    }
};

} // namespace vexilon

namespace api {

// Each Subscribe returns a new subscription joined to the signal, or null when there is no
// object (a null handle, message, group or contact) or no callback. Each Unsubscribe frees a
// subscription of any kind (null ignored).

[[nodiscard]] vexilon::ObjectSubscription<vexilon::Service>*
VX_SubscribeService(vexilon::SubscriptionCallback callback, ServiceHandle* service, void* context);
void VX_UnsubscribeService(vexilon::Subscription* subscription);

// The variable is made when it does not exist.
[[nodiscard]] vexilon::ObjectSubscription<vexilon::Variant>*
VX_SubscribeVariable(vexilon::SubscriptionCallback callback, const char* name, void* context);
void VX_UnsubscribeVariable(vexilon::Subscription* subscription);

[[nodiscard]] vexilon::ObjectSubscription<Q::Message>*
VX_SubscribeMessage(vexilon::SubscriptionCallback callback, Q::Message* message, void* context);
void VX_UnsubscribeMessage(vexilon::Subscription* subscription);

[[nodiscard]] vexilon::ObjectSubscription<Q::Group>*
VX_SubscribeGroup(vexilon::SubscriptionCallback callback, Q::Group* group, void* context);
void VX_UnsubscribeGroup(vexilon::Subscription* subscription);

[[nodiscard]] vexilon::ObjectSubscription<Q::Contact>*
VX_SubscribeContact(vexilon::SubscriptionCallback callback, Q::Contact* contact, void* context);
void VX_UnsubscribeContact(vexilon::Subscription* subscription);

// The event is made when it does not exist.
[[nodiscard]] vexilon::EventSubscription* VX_SubscribeEvent(vexilon::SubscriptionCallback callback,
                                                            const char* name, void* context,
                                                            bool early);
void VX_UnsubscribeEvent(vexilon::Subscription* subscription);

} // namespace api
