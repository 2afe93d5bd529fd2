/*
 * Carries a signal from its handler to the event loop: the handler writes one byte to a
 * non-blocking pipe, and a notifier on the reading end passes each byte to the callback. The
 * handler finds the pipe through gWriteEnd, so that is set before the handlers go in and reset
 * after they are out.
 */
#include "platform/foundation/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The pipe's writing end, for the handler; -1 while no instance lives.
volatile sig_atomic_t gWriteEnd = -1;

extern "C" void onTerminationSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // Nothing to do when the pipe is full: a quit is on its way already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

struct TerminationSignals::State {
    Received received;
    int pipe[2] = {-1, -1};
    // previous[n] belongs to kSignals[n], so both arrays need the same length.
    struct sigaction previous[2] = {};
    std::unique_ptr<QSocketNotifier> notifier;
    bool installed = false;
};

TerminationSignals::TerminationSignals(Received received) : state_(std::make_unique<State>()) {
    state_->received = std::move(received);
    // With another instance alive or no pipe, installed stays false, and the destructor then
    // leaves the handlers and gWriteEnd alone.
    if (gWriteEnd >= 0 || ::pipe2(state_->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    gWriteEnd = state_->pipe[1];
    state_->notifier = std::make_unique<QSocketNotifier>(state_->pipe[0], QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, [state = state_.get()] {
        unsigned char bytes[16];
        // A failed read gives -1, and the loop below does not run.
        const ssize_t got = ::read(state->pipe[0], bytes, sizeof bytes);
        for (ssize_t n = 0; n < got; ++n) {
            if (state->received) {
                state->received(bytes[n]);
            }
        }
    });
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t n = 0; n < std::size(kSignals); ++n) {
        ::sigaction(kSignals[n], &action, &state_->previous[n]);
    }
    state_->installed = true;
}

TerminationSignals::~TerminationSignals() {
    if (state_->installed) {
        for (std::size_t n = 0; n < std::size(kSignals); ++n) {
            ::sigaction(kSignals[n], &state_->previous[n], nullptr);
        }
        gWriteEnd = -1;
    }
    // The notifier goes before the descriptor it watches is closed.
    state_->notifier.reset();
    for (const int fd : state_->pipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool TerminationSignals::installed() const {
    return state_->installed;
}

} // namespace platform
