#pragma once

#include "core/api/Subscriptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

struct ServiceHandle;

namespace Q {
class Contact;
class Group;
class Message;
} // namespace Q

namespace api {

// A subscription that belongs to its subscriber: it calls a callable (a lambda, or a member
// function of an object) on every emission of a named event, a named variable's change or a
// domain object's change, and ends when the handle is destroyed or reset. Movable, not
// copyable. A subscriber keeps its handles as members declared after whatever the callables
// use, so the subscriptions end before those go.
//
// A handle may be destroyed from inside its own callable, or another's, during an emission:
// the callable then finishes its call and is never called again. Built on the api layer's
// subscribe functions; main thread only.
//
// The callable takes the emission's argument, typed by kind (the event's void*, the service
// handle, the message, group or contact), or nothing. A variable's callable takes nothing.
class ScopedSubscription final {
public:
    // Ends nothing.
    ScopedSubscription() = default;
    ~ScopedSubscription();
    ScopedSubscription(ScopedSubscription&& other) noexcept;
    ScopedSubscription& operator=(ScopedSubscription&& other) noexcept;
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;

    // The named event (made when it does not exist); early subscribers run before the others
    // and are not counted by VX_EmitEvent.
    template <class F>
    requires std::is_invocable_v<F&, void*> || std::is_invocable_v<F&>
    [[nodiscard]] static ScopedSubscription Event(const char* name, F&& callback,
                                                  bool early = false) {
        return Make(
            [&](void* context) { return VX_SubscribeEvent(&Dispatch, name, context, early); },
            Adapt<void*>(std::forward<F>(callback)), &VX_UnsubscribeEvent);
    }
    template <class C, class M>
    requires std::is_member_function_pointer_v<M>
    [[nodiscard]] static ScopedSubscription Event(const char* name, C* object, M method,
                                                  bool early = false) {
        return Event(name, Member<void*>(object, method), early);
    }

    // The named variable (made when it does not exist), each time its text changes.
    template <class F>
    requires std::is_invocable_v<F&>
    [[nodiscard]] static ScopedSubscription Variable(const char* name, F&& callback) {
        return Make([&](void* context) { return VX_SubscribeVariable(&Dispatch, name, context); },
                    Adapt<void*>(std::forward<F>(callback)), &VX_UnsubscribeVariable);
    }
    template <class C, class M>
    requires std::is_member_function_pointer_v<M>
    [[nodiscard]] static ScopedSubscription Variable(const char* name, C* object, M method) {
        return Variable(name, Member<void>(object, method));
    }

    // The change signal of an account, message, group or contact; inactive for a null one.
    template <class F>
    [[nodiscard]] static ScopedSubscription Service(ServiceHandle* service, F&& callback) {
        return Make([&](void* context) { return VX_SubscribeService(&Dispatch, service, context); },
                    Adapt<ServiceHandle*>(std::forward<F>(callback)), &VX_UnsubscribeService);
    }
    template <class F>
    [[nodiscard]] static ScopedSubscription Message(Q::Message* message, F&& callback) {
        return Make([&](void* context) { return VX_SubscribeMessage(&Dispatch, message, context); },
                    Adapt<Q::Message*>(std::forward<F>(callback)), &VX_UnsubscribeMessage);
    }
    template <class F>
    [[nodiscard]] static ScopedSubscription Group(Q::Group* group, F&& callback) {
        return Make([&](void* context) { return VX_SubscribeGroup(&Dispatch, group, context); },
                    Adapt<Q::Group*>(std::forward<F>(callback)), &VX_UnsubscribeGroup);
    }
    template <class F>
    [[nodiscard]] static ScopedSubscription Contact(Q::Contact* contact, F&& callback) {
        return Make([&](void* context) { return VX_SubscribeContact(&Dispatch, contact, context); },
                    Adapt<Q::Contact*>(std::forward<F>(callback)), &VX_UnsubscribeContact);
    }
    template <class C, class M>
    requires std::is_member_function_pointer_v<M>
    [[nodiscard]] static ScopedSubscription Service(ServiceHandle* service, C* object, M method) {
        return Service(service, Member<ServiceHandle*>(object, method));
    }
    template <class C, class M>
    requires std::is_member_function_pointer_v<M>
    [[nodiscard]] static ScopedSubscription Message(Q::Message* message, C* object, M method) {
        return Message(message, Member<Q::Message*>(object, method));
    }
    template <class C, class M>
    requires std::is_member_function_pointer_v<M>
    [[nodiscard]] static ScopedSubscription Group(Q::Group* group, C* object, M method) {
        return Group(group, Member<Q::Group*>(object, method));
    }
    template <class C, class M>
    requires std::is_member_function_pointer_v<M>
    [[nodiscard]] static ScopedSubscription Contact(Q::Contact* contact, C* object, M method) {
        return Contact(contact, Member<Q::Contact*>(object, method));
    }

    // Whether the handle holds a subscription.
    [[nodiscard]] bool active() const { return subscription_ != nullptr; }
    explicit operator bool() const { return active(); }
    // The core's subscription it holds, or null.
    [[nodiscard]] vexilon::Subscription* get() const { return subscription_; }

    // Ends the subscription now; the handle is then empty.
    void reset();

private:
    using Call = std::function<void(void*)>;
    using Unsubscribe = void (*)(vexilon::Subscription*);

    // The callable, held by its handle and by any emission that is calling it, so that it
    // outlives a handle destroyed from inside the call. The holders are counted by hand,
    // without the atomic operations of a shared pointer: subscriptions are main-thread only,
    // and every emission (several for each message received) pays for the count.
    struct Binding {
        explicit Binding(Call callable) : call(std::move(callable)) {}
        Call call;
        std::uint32_t holders = 1;
    };
    // Lets go of one hold; the last one deletes the binding.
    static void Release(Binding* binding);

    // Subscribes with the binding as the context.
    template <class Subscribe>
    static ScopedSubscription Make(Subscribe subscribe, Call call, Unsubscribe unsubscribe) {
        auto binding = std::make_unique<Binding>(std::move(call));
        vexilon::Subscription* const subscription = subscribe(binding.get());
        if (subscription == nullptr) {
            return {};
        }
        return ScopedSubscription(binding.release(), subscription, unsubscribe);
    }
    // Takes over the binding's first hold.
    ScopedSubscription(Binding* binding, vexilon::Subscription* subscription,
                       Unsubscribe unsubscribe);
    static void Dispatch(void* context, void* argument);

    template <class Arg, class F>
    static Call Adapt(F&& callback) {
        return [callback = std::forward<F>(callback)](void* argument) mutable {
            if constexpr (std::is_invocable_v<decltype(callback)&, Arg>) {
                callback(static_cast<Arg>(argument));
            } else {
                callback();
            }
        };
    }

    // Arg void: the method takes nothing.
    template <class Arg, class C, class M>
    static auto Member(C* object, M method) {
        if constexpr (!std::is_void_v<Arg> && std::is_invocable_v<M, C*, Arg>) {
            return [object, method](Arg argument) { std::invoke(method, object, argument); };
        } else {
            return [object, method] { std::invoke(method, object); };
        }
    }

    Binding* binding_ = nullptr;
    vexilon::Subscription* subscription_ = nullptr;
    Unsubscribe unsubscribe_ = nullptr;
};

} // namespace api
