#pragma once

#include <functional>
#include <string>
#include <utility>

namespace session {

// One object of the start-up sequence: the session starts its components in the order they
// were added and stops them in reverse. The application shell adds its own objects (location
// plug-in, notification handler, chat window registry, ...) after the core's.
class SessionComponent {
public:
    virtual ~SessionComponent() = default;
    SessionComponent(const SessionComponent&) = delete;
    SessionComponent& operator=(const SessionComponent&) = delete;

    // For diagnostics and tests.
    [[nodiscard]] virtual std::string name() const = 0;
    virtual void start() = 0;
    // Called only after start(), once.
    virtual void stop() = 0;

protected:
    SessionComponent() = default;
};

// A component made of two callables; either may be empty.
class FunctionComponent final : public SessionComponent {
public:
    FunctionComponent(std::string name, std::function<void()> start, std::function<void()> stop)
        : name_(std::move(name)), start_(std::move(start)), stop_(std::move(stop)) {}

    [[nodiscard]] std::string name() const override { return name_; }
    void start() override {
        if (start_) {
            start_();
        }
    }
    void stop() override {
        if (stop_) {
            stop_();
        }
    }

private:
    std::string name_;
    std::function<void()> start_;
    std::function<void()> stop_;
};

} // namespace session
