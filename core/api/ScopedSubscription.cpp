#include "core/api/ScopedSubscription.h"

#include "platform/dispatch/MainThread.h"

namespace api {

ScopedSubscription::ScopedSubscription(std::shared_ptr<Binding> binding,
                                       vexilon::Subscription* subscription, Unsubscribe unsubscribe)
    : binding_(subscription != nullptr ? std::move(binding) : nullptr), subscription_(subscription),
      unsubscribe_(unsubscribe) {}

ScopedSubscription::~ScopedSubscription() {
    reset();
}

ScopedSubscription::ScopedSubscription(ScopedSubscription&& other) noexcept
    : binding_(std::move(other.binding_)),
      subscription_(std::exchange(other.subscription_, nullptr)),
      unsubscribe_(std::exchange(other.unsubscribe_, nullptr)) {}

ScopedSubscription& ScopedSubscription::operator=(ScopedSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        binding_ = std::move(other.binding_);
        subscription_ = std::exchange(other.subscription_, nullptr);
        unsubscribe_ = std::exchange(other.unsubscribe_, nullptr);
    }
    return *this;
}

void ScopedSubscription::reset() {
    // Out of the members first: the unsubscription may run code that looks at this handle.
    vexilon::Subscription* const subscription = std::exchange(subscription_, nullptr);
    const Unsubscribe unsubscribe = std::exchange(unsubscribe_, nullptr);
    if (subscription != nullptr && unsubscribe != nullptr) {
        unsubscribe(subscription);
    }
    binding_.reset();
}

void ScopedSubscription::Dispatch(void* context, void* argument) {
    QV_ASSERT_MAIN_THREAD();
    // Held for the call: the callable may destroy the handle that owns it.
    const std::shared_ptr<Binding> binding = static_cast<Binding*>(context)->shared_from_this();
    binding->call(argument);
}

} // namespace api
