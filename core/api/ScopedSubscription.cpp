/*
 * Ties a callable's lifetime to its subscription through a counted binding. The handle owns the
 * first hold, and Dispatch, which receives the binding as its context, adds another for each
 * running call. Whichever hold ends last deletes the binding.
 */
#include "core/api/ScopedSubscription.h"

#include "platform/dispatch/MainThread.h"

namespace api {

ScopedSubscription::ScopedSubscription(Binding* binding, vexilon::Subscription* subscription,
                                       Unsubscribe unsubscribe)
    : binding_(binding), subscription_(subscription), unsubscribe_(unsubscribe) {}

void ScopedSubscription::Release(Binding* binding) {
    if (binding != nullptr && --binding->holders == 0) {
        delete binding;
    }
}

ScopedSubscription::~ScopedSubscription() {
    reset();
}

ScopedSubscription::ScopedSubscription(ScopedSubscription&& other) noexcept
    : binding_(std::exchange(other.binding_, nullptr)),
      subscription_(std::exchange(other.subscription_, nullptr)),
      unsubscribe_(std::exchange(other.unsubscribe_, nullptr)) {}

ScopedSubscription& ScopedSubscription::operator=(ScopedSubscription&& other) noexcept {
    if (this != &other) {
        // The subscription held so far must end before its members are overwritten, or nothing
        // could unsubscribe it any more.
        reset();
        binding_ = std::exchange(other.binding_, nullptr);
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
    // Dropped only after unsubscribing, because the subscription uses the binding as its context.
    Release(std::exchange(binding_, nullptr));
}

void ScopedSubscription::Dispatch(void* context, void* argument) {
    QV_ASSERT_MAIN_THREAD();
    // Held for the call: the callable may destroy the handle that owns it.
    Binding* const binding = static_cast<Binding*>(context);
    // If the callable destroys its handle, holders goes from 2 to 1, and the binding is deleted
    // only when Hold ends.
    ++binding->holders;
    struct Hold {
        Binding* binding;
        ~Hold() { Release(binding); }
    } const hold{binding};
    binding->call(argument);
}

} // namespace api
