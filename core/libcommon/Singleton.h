#pragma once

namespace fwk {

// Base of the process-wide managers: Instance() makes the one T on first request and keeps
// it until somebody deletes it, which forgets it so that the next request makes a new one.
// A T whose constructor is private befriends fwk::Singleton<T>. Not safe against two threads
// making the first request at once; managers live on the main thread.
template <typename T>
class Singleton {
public:
    virtual ~Singleton() {
        // Only the registered instance clears the pointer: another T made by hand (a test's
        // local object, say) must not make the real one unreachable.
        if (self_ == this) {
            self_ = nullptr;
            instance_ = nullptr;
        }
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static T* Instance() {
        if (!instance_) {
            T* made = new T();
            instance_ = made;
            self_ = made;
        }
        return instance_;
    }

    // Deletes the instance if there is one; for tests and orderly shutdown.
    static void DestroyInstance() { delete instance_; }

    // Whether the instance exists, without making it.
    [[nodiscard]] static bool HasInstance() { return instance_ != nullptr; }

protected:
    Singleton() = default;

private:
    static inline T* instance_ = nullptr;
    // The instance seen as this base, compared in the destructor when T is already gone.
    static inline Singleton* self_ = nullptr;
};

} // namespace fwk
