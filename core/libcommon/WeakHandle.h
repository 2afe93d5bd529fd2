#pragma once

#include <memory>

namespace fwk {

template <class T>
class WeakAnchor;

// A weak reference to an object that deferred work (a timer, a task for a later turn, the
// answer to a request) may outlive: it gives the object while the object's anchor lives and
// null once the anchor has ended. Copyable. Main thread only, so nothing can end the object
// between the check and the call. (A QObject is watched with a QPointer instead.)
template <class T>
class WeakHandle final {
public:
    // Refers to nothing.
    WeakHandle() = default;

    [[nodiscard]] T* get() const { return cell_.expired() ? nullptr : target_; }
    explicit operator bool() const { return get() != nullptr; }

private:
    friend class WeakAnchor<T>;
    WeakHandle(const std::shared_ptr<const char>& cell, T* target) : cell_(cell), target_(target) {}

    std::weak_ptr<const char> cell_;
    T* target_ = nullptr;
};

// The owner's side: a member of the object that hands out weak handles to it. The handles
// expire when the anchor ends, with its owner or earlier through reset(), which an owner whose
// destruction may set off deferred work calls first.
template <class T>
class WeakAnchor final {
public:
    explicit WeakAnchor(T& owner) : owner_(&owner) {}
    WeakAnchor(const WeakAnchor&) = delete;
    WeakAnchor& operator=(const WeakAnchor&) = delete;

    [[nodiscard]] WeakHandle<T> handle() const { return WeakHandle<T>(cell_, owner_); }

    // Every handle gives null from now on.
    void reset() { cell_.reset(); }

private:
    T* owner_ = nullptr;
    std::shared_ptr<const char> cell_ = std::make_shared<const char>('\0');
};

} // namespace fwk
