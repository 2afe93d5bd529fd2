#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

namespace fwk {

namespace detail {

// Each writes the class's name and the fault to standard error and ends the process: a
// process-wide object asked for before its owner made it, or from another thread, is a fault
// of the program's start-up that no caller could recover from.
[[noreturn]] void singletonMissing(const std::type_info& type);
[[noreturn]] void singletonOffMainThread(const std::type_info& type);
[[noreturn]] void singletonAlreadyInstalled(const std::type_info& type);
[[nodiscard]] bool singletonOnMainThread();

} // namespace detail

// Base of the process-wide managers. Instance() returns the one T that its owner (the client
// session, or a test) installed; it never makes one. Managers live on the main thread.
template <typename T>
class Singleton {
public:
    virtual ~Singleton() {
        // Only the installed instance clears the pointer: another T made by hand (a test's
        // local object, say) must not make the installed one unreachable.
        if (self_ == this) {
            self_ = nullptr;
            instance_ = nullptr;
        }
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    // The installed instance. Asking before it is installed or off the main thread ends the
    // process with the class's name, in every build.
    static T* Instance() {
        if (instance_ == nullptr) [[unlikely]] {
            detail::singletonMissing(typeid(T));
        }
        if (!detail::singletonOnMainThread()) [[unlikely]] {
            detail::singletonOffMainThread(typeid(T));
        }
        return instance_;
    }

    // Whether the instance exists. Main thread only, as Instance().
    [[nodiscard]] static bool HasInstance() { return instance_ != nullptr; }

    // The instance, or null when there is none: for the few holders that may let go after
    // the session ended (a domain object released late, say).
    [[nodiscard]] static T* IfInstalled() { return instance_; }

    class Installed;

    // Ends the instance through the guard that installed it: an owned object is destroyed,
    // another only uninstalled. Nothing when there is none. For the api layer's shutdown.
    static void DestroyInstance();

    // Keeps an instance installed for as long as it lives, owning it or not. The session holds
    // one per process-wide object; a unit test of a single class installs its own object.
    class Installed {
    public:
        // Owns the object: it goes (in this order: destroyed, then uninstalled) with the guard.
        explicit Installed(std::unique_ptr<T> object) : owned_(std::move(object)) {
            install(owned_.get());
        }
        // Leaves the object to the caller, who keeps it alive while the guard lives.
        explicit Installed(T& object) { install(&object); }
        ~Installed() { reset(); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

        [[nodiscard]] T* get() const { return object_; }
        T* operator->() const { return object_; }
        T& operator*() const { return *object_; }

        // Destroys an owned object and uninstalls the object early; nothing the second time.
        void reset() {
            T* const object = object_;
            object_ = nullptr;
            owned_.reset();
            if (object != nullptr && instance_ == object) {
                instance_ = nullptr;
                self_ = nullptr;
            }
            if (owner_ == this) {
                owner_ = nullptr;
            }
        }

    private:
        void install(T* object) {
            if (instance_ != nullptr) {
                detail::singletonAlreadyInstalled(typeid(T));
            }
            object_ = object;
            instance_ = object;
            self_ = object;
            owner_ = this;
        }

        std::unique_ptr<T> owned_;
        T* object_ = nullptr;
    };

protected:
    Singleton() = default;

private:
    static inline T* instance_ = nullptr;
    // The instance seen as this base, compared in the destructor when T is already gone.
    static inline Singleton* self_ = nullptr;
    static inline Installed* owner_ = nullptr;
};

template <typename T>
void Singleton<T>::DestroyInstance() {
    if (owner_ != nullptr) {
        owner_->reset();
    }
}

} // namespace fwk
