#pragma once

#include <functional>
#include <memory>

namespace platform {

// SIGTERM and SIGINT (the desktop ending the session or shutting down, Ctrl+C in a terminal)
// reach the program on its main loop instead of ending it on the spot: the handler only
// writes the signal's number to a pipe, which the event loop watches, and the callback then
// runs there like any other event, so the program can quit in its orderly way. Needs a
// QCoreApplication. One at a time; while it lives it owns both signals' handlers, and on its
// end the handlers that were in place come back.
class TerminationSignals final {
public:
    using Received = std::function<void(int signal)>;

    explicit TerminationSignals(Received received);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made).
    [[nodiscard]] bool installed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
