#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace webrequests {

// Base of every object that a request or queue calls back: delegates, queues and progress
// indicators. Whether an object takes a callback is told by the callback's interface (see
// WRHTTPRequestDelegate.h); an object that implements an interface only to pass calls on can
// still decline one by name.
class WRObject {
public:
    virtual ~WRObject() = default;

    // Whether the object takes the callback of that name now; yes unless it says otherwise.
    [[nodiscard]] virtual bool respondsToSelector(std::string_view name) const {
        (void)name;
        return true;
    }
};

// A callback chosen by the caller: a member function of some class. An object responds to it
// when it is of that class and does not decline the callback's name.
template <class... Args>
class WRSelector final {
public:
    WRSelector() = default;

    template <class Target>
    WRSelector(void (Target::*method)(Args...), std::string_view name = {}) : name_(name) {
        call_ = [method](WRObject* target, Args... args) {
            auto* typed = dynamic_cast<Target*>(target);
            if (typed == nullptr) {
                return false;
            }
            (typed->*method)(std::forward<Args>(args)...);
            return true;
        };
        accepts_ = [](const WRObject* target) {
            return dynamic_cast<const Target*>(target) != nullptr;
        };
    }

    [[nodiscard]] explicit operator bool() const noexcept { return static_cast<bool>(call_); }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    [[nodiscard]] bool respondsTo(const WRObject* target) const {
        return target != nullptr && accepts_ && accepts_(target) &&
               target->respondsToSelector(name_);
    }

    // Calls the target when it responds; false when it did not.
    bool perform(WRObject* target, Args... args) const {
        if (!respondsTo(target)) {
            return false;
        }
        return call_(target, std::forward<Args>(args)...);
    }

private:
    std::string name_;
    std::function<bool(WRObject*, Args...)> call_;
    std::function<bool(const WRObject*)> accepts_;
};

} // namespace webrequests
