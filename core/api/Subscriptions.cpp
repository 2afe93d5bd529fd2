#include "core/api/Subscriptions.h"

#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Service.h"

namespace api {

namespace {

template <class T>
vexilon::ObjectSubscription<T>* subscribe(vexilon::SubscriptionCallback callback, void* context,
                                          fwk::Signal<void*>& signal) {
    return new vexilon::ObjectSubscription<T>(callback, context, signal);
}

// Every kind is freed through its virtual destructor, which leaves the signal.
void unsubscribe(vexilon::Subscription* subscription) {
    delete subscription;
}

} // namespace

vexilon::ObjectSubscription<vexilon::Service>*
VX_SubscribeService(vexilon::SubscriptionCallback callback, ServiceHandle* service, void* context) {
    if (callback == nullptr || service == nullptr || service->service == nullptr) {
        return nullptr;
    }
    return subscribe<vexilon::Service>(callback, context, service->service->changed);
}

void VX_UnsubscribeService(vexilon::Subscription* subscription) {
    unsubscribe(subscription);
}

vexilon::ObjectSubscription<vexilon::Variant>*
VX_SubscribeVariable(vexilon::SubscriptionCallback callback, const char* name, void* context) {
    if (callback == nullptr) {
        return nullptr;
    }
    // The store keeps the variable for its whole life, so the subscription need not.
    const counted_ptr<vexilon::Variant> variable = vexilon::Data::Instance()->GetVariable(name);
    return subscribe<vexilon::Variant>(callback, context, variable->Changed());
}

void VX_UnsubscribeVariable(vexilon::Subscription* subscription) {
    unsubscribe(subscription);
}

vexilon::ObjectSubscription<Q::Message>* VX_SubscribeMessage(vexilon::SubscriptionCallback callback,
                                                             Q::Message* message, void* context) {
    if (callback == nullptr || message == nullptr) {
        return nullptr;
    }
    return subscribe<Q::Message>(callback, context, message->changed());
}

void VX_UnsubscribeMessage(vexilon::Subscription* subscription) {
    unsubscribe(subscription);
}

vexilon::ObjectSubscription<Q::Group>* VX_SubscribeGroup(vexilon::SubscriptionCallback callback,
                                                         Q::Group* group, void* context) {
    if (callback == nullptr || group == nullptr) {
        return nullptr;
    }
    return subscribe<Q::Group>(callback, context, group->changed());
}

void VX_UnsubscribeGroup(vexilon::Subscription* subscription) {
    unsubscribe(subscription);
}

vexilon::ObjectSubscription<Q::Contact>* VX_SubscribeContact(vexilon::SubscriptionCallback callback,
                                                             Q::Contact* contact, void* context) {
    if (callback == nullptr || contact == nullptr) {
        return nullptr;
    }
    return subscribe<Q::Contact>(callback, context, contact->changed());
}

void VX_UnsubscribeContact(vexilon::Subscription* subscription) {
    unsubscribe(subscription);
}

vexilon::EventSubscription* VX_SubscribeEvent(vexilon::SubscriptionCallback callback,
                                              const char* name, void* context, bool early) {
    if (callback == nullptr) {
        return nullptr;
    }
    // The store keeps its named events for its whole life, so the subscription need not.
    const counted_ptr<fwk::Signal<void*>> signal = vexilon::Data::Instance()->GetSignal(name);
    return new vexilon::EventSubscription(callback, context, *signal, early);
}

void VX_UnsubscribeEvent(vexilon::Subscription* subscription) {
    unsubscribe(subscription);
}

} // namespace api
