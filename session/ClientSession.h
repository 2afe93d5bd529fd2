#pragma once

#include "core/libcommon/SessionComponent.h"
#include "session/CoreObjects.h"
#include "session/LoggerSetup.h"
#include "session/PlatformBinding.h"
#include "session/SessionOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace session {

// The composition root of the client. Made, it binds the platform (main queue, timers,
// clock, idle time, settings and folders); started, it adds the loggers, makes the core's
// process-wide objects in the order of the program's start-up (data store, conversation
// store, protocol client, outgoing message queue, client command table, automatic away) and
// then starts the components added to it, in the order they were added; stopped, it goes
// back the same way. Tests give it fakes and temporary files and get a fresh core each time.
//
// The session is the only maker of the core's objects: before the start none exists, and
// asking for one ends the process. One session at a time; main thread only. Nothing here
// needs a window system.
class ClientSession final {
public:
    explicit ClientSession(SessionOptions options = {});
    // Stops, then unbinds the platform.
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Appends a component to the start-up sequence, after the core and the components added
    // before it. A component added while the session runs is started at once.
    void add(std::unique_ptr<SessionComponent> component);
    void add(std::string name, std::function<void()> start, std::function<void()> stop);

    // Nothing when already started.
    void start();
    // Makes the data store's objects ahead of the start, for a test that fills the store (its
    // settings, say) before the rest of the core reads it; the start makes the rest. Nothing
    // when made already. The program starts without it.
    void makeDataStore();
    // Stops the started components in reverse, destroys the core objects in reverse start-up
    // order, then takes the loggers off; the main queue is drained after
    // each step. Safe to call when not started, and more than once. The components stay
    // added: a later start starts them again.
    void stop();

    [[nodiscard]] bool started() const { return started_; }

    // The names of the start-up steps in order: the chosen core objects, then the components.
    [[nodiscard]] std::vector<std::string> startOrder() const;

    [[nodiscard]] const SessionOptions& options() const { return options_; }
    [[nodiscard]] const LoggerSetup& loggers() const { return loggers_; }

private:
    CoreObjects& makeCore();

    struct Entry {
        std::unique_ptr<SessionComponent> component;
        bool started = false;
    };

    SessionOptions options_;
    PlatformBinding binding_;
    LoggerSetup loggers_;
    std::unique_ptr<CoreObjects> core_;
    std::vector<Entry> components_;
    bool started_ = false;
};

} // namespace session
