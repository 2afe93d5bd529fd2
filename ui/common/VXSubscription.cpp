#include "ui/common/VXSubscription.h"

#include "core/api/Subscriptions.h"
#include "platform/dispatch/MainQueue.h"

#include <cassert>
#include <utility>

namespace ui {

VXSubscription::VXSubscription(Action action) : action_(std::move(action)) {}

VXSubscription::~VXSubscription() {
    api::VX_UnsubscribeEvent(hEvent_);
    api::VX_UnsubscribeService(hService_);
    api::VX_UnsubscribeVariable(hVariant_);
    api::VX_UnsubscribeMessage(hMessage_);
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithEvent(const char* event,
                                                                      Action action) {
    auto wrapper = std::make_unique<VXSubscription>(std::move(action));
    wrapper->hEvent_ = api::VX_SubscribeEvent(&Fired, event, wrapper.get(), false);
    return wrapper;
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithVariant(const char* variable,
                                                                        Action action) {
    auto wrapper = std::make_unique<VXSubscription>(std::move(action));
    wrapper->hVariant_ = api::VX_SubscribeVariable(&Fired, variable, wrapper.get());
    return wrapper;
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithService(ServiceHandle* service,
                                                                        Action action) {
    auto wrapper = std::make_unique<VXSubscription>(std::move(action));
    wrapper->hService_ = api::VX_SubscribeService(&Fired, service, wrapper.get());
    return wrapper;
}

std::unique_ptr<VXSubscription> VXSubscription::subscriptionWithMessage(Q::Message* message,
                                                                        Action action) {
    auto wrapper = std::make_unique<VXSubscription>(std::move(action));
    wrapper->hMessage_ = api::VX_SubscribeMessage(&Fired, message, wrapper.get());
    return wrapper;
}

void VXSubscription::OnSubscriptionFired(void* argument) {
    assert(platform::mainQueue().isMainThread());
    if (action_) {
        action_(argument);
    }
}

void VXSubscription::Fired(void* context, void* argument) {
    static_cast<VXSubscription*>(context)->OnSubscriptionFired(argument);
}

} // namespace ui
