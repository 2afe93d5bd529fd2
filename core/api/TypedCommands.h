#pragma once

#include "core/api/ApiFunctions.h"
#include "core/api/FunctionNames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

struct ServiceHandle;

// The string-named commands with a type on each: a declaration names the command and says
// what its one argument is and how that argument travels through the registry's void*, and
// both the callers and the handler go through the declaration. A caller that hands a command
// the wrong thing does not compile, and the registry keeps its names for whoever looks them
// up. The declarations themselves are in core/api/Commands.h.
namespace api {

// Where a command's name comes from.
enum class CommandScope {
    // The name as it stands ("Connection/GetTile").
    Named,
    // "Service/<own service handle>/<name>".
    Service,
    // "ServiceType/<own service handle>/<name>".
    ServiceType,
};

// How a command's argument travels through the registry's one pointer.
namespace passing {

// A record the caller owns; the command gets its address. A null address (a caller outside
// the typed form) reaches no handler: the command answers 0.
template <class T>
struct Record {
    using Argument = T&;
    class Carrier {
    public:
        explicit Carrier(T& value) : raw_(const_cast<std::remove_const_t<T>*>(&value)) {}
        [[nodiscard]] void* raw() const { return raw_; }

    private:
        void* raw_;
    };
    static bool Accepts(const void* raw) { return raw != nullptr; }
    static T& FromRaw(void* raw) { return *static_cast<T*>(raw); }
};

// An object passed as its own address; null allowed.
template <class T>
struct Pointer {
    using Argument = T*;
    class Carrier {
    public:
        explicit Carrier(T* value) : raw_(const_cast<std::remove_const_t<T>*>(value)) {}
        [[nodiscard]] void* raw() const { return raw_; }

    private:
        void* raw_;
    };
    static bool Accepts(const void* /*raw*/) { return true; }
    static T* FromRaw(void* raw) { return static_cast<T*>(raw); }
};

// An object pointer passed through the address of a variable that holds it: the command
// gets a T* const*. A null address, or a null object, reaches no handler.
template <class T>
struct AddressOf {
    using Argument = T*;
    class Carrier {
    public:
        explicit Carrier(T* value) : held_(value) {}
        [[nodiscard]] void* raw() { return &held_; }

    private:
        T* held_;
    };
    static bool Accepts(const void* raw) {
        return raw != nullptr && *static_cast<T* const*>(raw) != nullptr;
    }
    static T* FromRaw(void* raw) { return *static_cast<T* const*>(raw); }
};

// A flag carried in the low byte of the argument's value, not through a pointer.
struct Flag {
    using Argument = bool;
    class Carrier {
    public:
        explicit Carrier(bool value) : value_(value) {}
        [[nodiscard]] void* raw() const {
            return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value_ ? 1 : 0));
        }

    private:
        bool value_;
    };
    static bool Accepts(const void* /*raw*/) { return true; }
    static bool FromRaw(void* raw) { return (reinterpret_cast<std::uintptr_t>(raw) & 0xFF) != 0; }
};

// No argument: the command ignores the pointer, and callers pass none.
struct Nothing {};

} // namespace passing

// The base of every declaration: its scope, how its argument travels, and what its result
// means (a count or flag as std::size_t, or a pointer the command hands out).
template <CommandScope Scope, class Passing_, class Result_ = std::size_t>
struct CommandDeclaration {
    static constexpr CommandScope kScope = Scope;
    using Passing = Passing_;
    using Result = Result_;
    static_assert(std::is_same_v<Result, std::size_t> || std::is_pointer_v<Result>,
                  "a command answers a number or a pointer");
};

template <class Cmd>
concept TakesNothing = std::is_same_v<typename Cmd::Passing, passing::Nothing>;
template <class Cmd>
concept NamedCommand = Cmd::kScope == CommandScope::Named;
template <class Cmd>
concept ServiceCommand = Cmd::kScope != CommandScope::Named;

namespace detail {

template <class Cmd>
struct Handler {
    using type = typename Cmd::Result (*)(void* context, typename Cmd::Passing::Argument);
};
template <TakesNothing Cmd>
struct Handler<Cmd> {
    using type = typename Cmd::Result (*)(void* context);
};

template <class Result>
std::size_t ToRaw(Result result) {
    if constexpr (std::is_pointer_v<Result>) {
        return reinterpret_cast<std::size_t>(result);
    } else {
        return result;
    }
}

template <class Result>
Result FromRaw(std::size_t raw) {
    if constexpr (std::is_pointer_v<Result>) {
        return reinterpret_cast<Result>(raw);
    } else {
        return raw;
    }
}

template <class Cmd>
std::string NameOf(const ServiceHandle* service) {
    if constexpr (Cmd::kScope == CommandScope::Service) {
        return ServiceFunctionName(service, Cmd::kName);
    } else {
        return ServiceTypeFunctionName(service, Cmd::kName);
    }
}

} // namespace detail

// The function type of a command's handler: (context, argument) -> result, or (context) ->
// result for a command that takes nothing.
template <class Cmd>
using CommandHandler = typename detail::Handler<Cmd>::type;

// The registry's plain function for a typed handler: unpacks the argument as the
// declaration says and hands the result back as the registry's number.
template <class Cmd, CommandHandler<Cmd> Handler>
std::size_t CommandThunk(void* context, void* raw) {
    if constexpr (TakesNothing<Cmd>) {
        (void)raw;
        return detail::ToRaw(Handler(context));
    } else {
        using Passing = typename Cmd::Passing;
        if (!Passing::Accepts(raw)) {
            return 0;
        }
        return detail::ToRaw(Handler(context, Passing::FromRaw(raw)));
    }
}

// One row of a command table: the declaration's name and scope with its typed handler.
struct CommandEntry {
    std::string_view name;
    CommandScope scope = CommandScope::Named;
    VX_Function function = nullptr;
};

template <class Cmd, CommandHandler<Cmd> Handler>
constexpr CommandEntry Entry() {
    return {Cmd::kName, Cmd::kScope, &CommandThunk<Cmd, Handler>};
}

// The name the entry is registered under; the service is ignored for a named command.
[[nodiscard]] std::string CommandName(const CommandEntry& entry, const ServiceHandle* service);
// Registers (or removes) the entry under its name, with the context given to its handler.
void RegisterCommand(const CommandEntry& entry, const ServiceHandle* service, void* context);
void UnregisterCommand(const CommandEntry& entry, const ServiceHandle* service);

// The registered name of a declared command.
template <NamedCommand Cmd>
[[nodiscard]] std::string commandName() {
    return Cmd::kName;
}
template <ServiceCommand Cmd>
[[nodiscard]] std::string commandName(const ServiceHandle* service) {
    return detail::NameOf<Cmd>(service);
}

// Whether someone has registered the command.
template <NamedCommand Cmd>
[[nodiscard]] bool exists() {
    return VX_FunctionExists(Cmd::kName, nullptr, nullptr);
}
template <ServiceCommand Cmd>
[[nodiscard]] bool exists(const ServiceHandle* service) {
    return VX_FunctionExists(detail::NameOf<Cmd>(service).c_str(), nullptr, nullptr);
}

// Calls the declared command with its argument; what an unregistered command answers (0, or
// a null pointer) comes back as well. The only road from typed code into VX_CallFunction.
template <NamedCommand Cmd>
requires(!TakesNothing<Cmd>) typename Cmd::Result call(typename Cmd::Passing::Argument argument) {
    typename Cmd::Passing::Carrier carrier(argument);
    return detail::FromRaw<typename Cmd::Result>(VX_CallFunction(Cmd::kName, carrier.raw()));
}
template <NamedCommand Cmd>
requires TakesNothing<Cmd>
typename Cmd::Result call() {
    return detail::FromRaw<typename Cmd::Result>(VX_CallFunction(Cmd::kName, nullptr));
}
template <ServiceCommand Cmd>
requires(!TakesNothing<Cmd>) typename Cmd::Result
    call(const ServiceHandle* service, typename Cmd::Passing::Argument argument) {
    typename Cmd::Passing::Carrier carrier(argument);
    return detail::FromRaw<typename Cmd::Result>(
        VX_CallFunction(detail::NameOf<Cmd>(service).c_str(), carrier.raw()));
}
template <ServiceCommand Cmd>
requires TakesNothing<Cmd>
typename Cmd::Result call(const ServiceHandle* service) {
    return detail::FromRaw<typename Cmd::Result>(
        VX_CallFunction(detail::NameOf<Cmd>(service).c_str(), nullptr));
}

// Registers a typed handler for a named command (the chat windows).
template <NamedCommand Cmd, CommandHandler<Cmd> Handler>
void registerCommand(void* context) {
    RegisterCommand(Entry<Cmd, Handler>(), nullptr, context);
}
template <NamedCommand Cmd>
void unregisterCommand() {
    VX_UnregisterFunction(Cmd::kName);
}

} // namespace api
