#pragma once

#include "core/api/ApiEvents.h"
#include "core/api/ScopedSubscription.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace Q {
class Contactable;
class Group;
class Message;
} // namespace Q

namespace api {

// The argument of "autotext/parse": a subscriber may write the text that stands for the input
// into output (all zero when the event is emitted).
struct AutotextParseRecord {
    const char* input = nullptr;
    char output[128] = {};
};

// An event that carries nothing: its emitters pass null.
struct NoPayload {};

// The base of an event's declaration: what its one pointer carries.
template <class Payload_>
struct EventDeclaration {
    using Payload = Payload_;
    static_assert(std::is_same_v<Payload, NoPayload> || std::is_pointer_v<Payload>,
                  "an event carries a pointer or nothing");
};

template <class Ev>
concept CarriesPayload = !std::is_same_v<typename Ev::Payload, NoPayload>;

// One declaration per named event that windows follow: its name and what it carries, used by
// the emitters and the subscribers alike, so that both read the pointer as the same thing.
namespace events {

// A message arrived (before its blocks are all in).
struct MessagesNew : EventDeclaration<Q::Message*> {
    static constexpr char kName[] = "messages.new";
};
// A message is complete.
struct MessagesNewComplete : EventDeclaration<Q::Message*> {
    static constexpr char kName[] = "messages.new.complete";
};
// The user sent a message.
struct MessagesNewOutgoing : EventDeclaration<Q::Message*> {
    static constexpr char kName[] = "messages.new.outgoing";
};
// The user sent a message-pack entry.
struct MessagesNewRichMessage : EventDeclaration<Q::Message*> {
    static constexpr char kName[] = "messages.new.richmessage";
};
// A contact changed.
struct ContactChanged : EventDeclaration<Q::Contactable*> {
    static constexpr char kName[] = "contact.changed";
};
// A group came, went or changed; null when several did.
struct GroupsChanged : EventDeclaration<Q::Group*> {
    static constexpr char kName[] = "groups.changed";
};
struct ContactsBlockedChanged : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "contacts.blocked.changed";
};
// The store was reset for another user.
struct UserChanged : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "user/changed";
};
struct ServicesChanged : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "services.changed";
};
struct UserDataUpdated : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "my_profile/user_data/updated";
};
struct UserAclUpdated : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "my_profile/user_acl/updated";
};
struct SessionEnded : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "Connection/SessionEnded";
};
struct LocationShowPlugin : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "location/show_plugin";
};
struct LocationHidePlugin : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "location/hide_plugin";
};
struct LocationModeChanged : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "location/mode_changed";
};
struct NotificationsReceived : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "notifications/received";
};
struct NotificationsClearAll : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "notifications/clearall";
};
struct NotificationClearCache : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "notification/received/clearcache";
};
struct MessagePackPurchased : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "VXMessagePackPurchasedNotification";
};
struct MessagesUnwrittenFailed : EventDeclaration<NoPayload> {
    static constexpr char kName[] = "messages.unwritten.failed";
};
// Asks for the text that stands for a nickname or status message.
struct AutotextParse : EventDeclaration<AutotextParseRecord*> {
    static constexpr char kName[] = "autotext/parse";
};

} // namespace events

// Emits the declared event; returns what VX_EmitEvent returns. (Not "emit": Qt keeps that name
// as a macro.)
template <CarriesPayload Ev>
std::uint64_t emitEvent(typename Ev::Payload payload) {
    return VX_EmitEvent(Ev::kName, const_cast<void*>(static_cast<const volatile void*>(payload)));
}
template <class Ev>
requires(!CarriesPayload<Ev>) std::uint64_t emitEvent() {
    return VX_EmitEvent(Ev::kName, nullptr);
}

namespace detail {

// Whether F, called with the leading arguments and the event's payload, can follow it.
template <class Ev, class F, class... Leading>
constexpr bool takesPayload() {
    if constexpr (CarriesPayload<Ev>) {
        return std::is_invocable_v<F, Leading..., typename Ev::Payload>;
    } else {
        return false;
    }
}

} // namespace detail

// A callable that can follow the event: it takes the event's payload, or nothing.
template <class F, class Ev>
concept EventCallback = std::is_invocable_v<F&> || detail::takesPayload<Ev, F&>();

// Follows the declared event.
template <class Ev, class F>
requires EventCallback<std::decay_t<F>, Ev>
[[nodiscard]] ScopedSubscription subscribe(F&& callback, bool early = false) {
    return ScopedSubscription::Event(
        Ev::kName,
        [call = std::forward<F>(callback)](void* raw) mutable {
            if constexpr (std::is_invocable_v<decltype(call)&>) {
                (void)raw;
                call();
            } else {
                call(static_cast<typename Ev::Payload>(raw));
            }
        },
        early);
}
template <class Ev, class C, class M>
requires std::is_member_function_pointer_v<M> &&
    (std::is_invocable_v<M, C*> || detail::takesPayload<Ev, M, C*>())
        [[nodiscard]] ScopedSubscription subscribe(C* object, M method, bool early = false) {
    if constexpr (detail::takesPayload<Ev, M, C*>()) {
        return subscribe<Ev>(
            [object, method](typename Ev::Payload payload) {
                std::invoke(method, object, payload);
            },
            early);
    } else {
        return subscribe<Ev>([object, method] { std::invoke(method, object); }, early);
    }
}

} // namespace api
