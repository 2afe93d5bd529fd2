#pragma once

#include <cstdint>
#include <utility>

// The shared counted handle of the core: variables, settings, named events and request
// objects are held this way. Counts are plain integers because every holder lives on the
// main thread. T must have a virtual destructor when handles are made from a base class.
template <class T>
class counted_ptr {
public:
    struct counter {
        T* object = nullptr;
        std::uint32_t count = 0;
    };

    counted_ptr() = default;

    // Takes ownership of the object; null makes an empty handle.
    explicit counted_ptr(T* object) {
        if (object != nullptr) {
            itsCounter = new counter{object, 1};
        }
    }

    counted_ptr(const counted_ptr& other) : itsCounter(other.itsCounter) {
        if (itsCounter != nullptr) {
            ++itsCounter->count;
        }
    }

    counted_ptr(counted_ptr&& other) noexcept : itsCounter(std::exchange(other.itsCounter, {})) {}

    ~counted_ptr() { release(); }

    counted_ptr& operator=(const counted_ptr& other) {
        if (itsCounter != other.itsCounter) {
            release();
            itsCounter = other.itsCounter;
            if (itsCounter != nullptr) {
                ++itsCounter->count;
            }
        }
        return *this;
    }

    counted_ptr& operator=(counted_ptr&& other) noexcept {
        if (this != &other) {
            release();
            itsCounter = std::exchange(other.itsCounter, nullptr);
        }
        return *this;
    }

    // Gives up this handle's share; the last share deletes the object.
    void release() {
        counter* const shared = std::exchange(itsCounter, nullptr);
        if (shared != nullptr && --shared->count == 0) {
            delete shared->object;
            delete shared;
        }
    }

    [[nodiscard]] T* get() const { return itsCounter != nullptr ? itsCounter->object : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return itsCounter != nullptr; }

    // Number of handles sharing the object; 0 for an empty handle.
    [[nodiscard]] std::uint32_t use_count() const {
        return itsCounter != nullptr ? itsCounter->count : 0;
    }

private:
    counter* itsCounter = nullptr;
};
