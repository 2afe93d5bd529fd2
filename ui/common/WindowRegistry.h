#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ui {

// A window controller that the application owns through the registry: made on first request,
// dropped when its window closes.
class RegisteredWindow {
public:
    virtual ~RegisteredWindow() = default;
    RegisteredWindow(const RegisteredWindow&) = delete;
    RegisteredWindow& operator=(const RegisteredWindow&) = delete;

    // The identity of the controller's top-level window, compared with the window that
    // closes; null while it has none.
    [[nodiscard]] virtual const void* windowHandle() const = 0;

    // Whether the controller still has work after its window closed (the account window
    // following a sign-in it sent, to come back if the server refuses it): it then stays in
    // its place, and the next request for that window shows it again.
    [[nodiscard]] virtual bool staysAfterClosing() const { return false; }
    // A controller that stayed after its window closed and whose work is now done (the
    // sign-in went through): the next request makes a fresh one, as if it had gone when its
    // window closed.
    [[nodiscard]] virtual bool finishedAfterClosing() const { return false; }

protected:
    RegisteredWindow() = default;
};

// What the registry asks of its slots and tables when a window closes.
class WindowHolder {
public:
    virtual ~WindowHolder() = default;

    // Drops the controller whose window is the given one; true when there was one.
    virtual bool dropWindow(const void* window) = 0;

protected:
    WindowHolder() = default;
    WindowHolder(const WindowHolder&) = default;
    WindowHolder& operator=(const WindowHolder&) = default;
};

// One controller of one kind, or none.
template <class T>
class WindowSlot final : public WindowHolder {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    [[nodiscard]] T* get() const { return controller_.get(); }

    // The controller, made with the factory when the slot is empty. A factory that makes
    // nothing leaves the slot empty and gives null.
    T* obtain(const Factory& make) {
        if (controller_ != nullptr && controller_->finishedAfterClosing()) {
            std::unique_ptr<T> going = std::move(controller_);
        }
        if (controller_ == nullptr && make) {
            controller_ = make();
        }
        return controller_.get();
    }

    void reset() { controller_.reset(); }

    bool dropWindow(const void* window) override {
        if (controller_ == nullptr || window == nullptr || controller_->windowHandle() != window) {
            return false;
        }
        if (controller_->staysAfterClosing()) {
            return true;
        }
        // Moved out first, so that a controller that asks the slot while it goes finds it empty.
        std::unique_ptr<T> going = std::move(controller_);
        return true;
    }

private:
    std::unique_ptr<T> controller_;
};

// One controller per key (a group's 64-bit id).
template <class T>
class KeyedWindows final : public WindowHolder {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    [[nodiscard]] T* find(std::int64_t key) const {
        const auto found = controllers_.find(key);
        return found == controllers_.end() ? nullptr : found->second.get();
    }

    // The key's controller and whether it was made now; null when the factory made nothing.
    std::pair<T*, bool> obtain(std::int64_t key, const Factory& make) {
        if (T* existing = find(key)) {
            return {existing, false};
        }
        if (!make) {
            return {nullptr, false};
        }
        std::unique_ptr<T> made = make();
        T* const controller = made.get();
        if (controller != nullptr) {
            controllers_.emplace(key, std::move(made));
        }
        return {controller, controller != nullptr};
    }

    [[nodiscard]] std::size_t size() const { return controllers_.size(); }

    void clear() {
        std::map<std::int64_t, std::unique_ptr<T>> going;
        going.swap(controllers_);
    }

    // The first controller, in key order, whose window is the given one.
    bool dropWindow(const void* window) override {
        if (window == nullptr) {
            return false;
        }
        for (auto entry = controllers_.begin(); entry != controllers_.end(); ++entry) {
            if (entry->second->windowHandle() == window) {
                std::unique_ptr<T> going = std::move(entry->second);
                controllers_.erase(entry);
                return true;
            }
        }
        return false;
    }

private:
    std::map<std::int64_t, std::unique_ptr<T>> controllers_;
};

// The windows that the application delegate owns. When any top-level window closes, the
// holders are asked in the order they were added; the first that holds the window drops its
// controller and the walk ends. Other windows (the main window, chat windows) change nothing.
// The holders stay owned by their owner, who keeps them alive as long as the registry.
class WindowRegistry final {
public:
    void add(WindowHolder& holder) { holders_.push_back(&holder); }

    // True when a controller was dropped.
    bool windowWillClose(const void* window);

private:
    std::vector<WindowHolder*> holders_;
};

} // namespace ui
