#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class SerialQueue;

// Watches descriptors for readability or writability on one background thread (poll based) and
// runs each watch's handler as a task of the watch's serial queue. Watches are level-triggered:
// while a watch is resumed and its descriptor stays ready, the handler runs again after each
// run, never twice at once. A handler that throws is reported (TaskGuard.h) and its watch
// suspended until its owner resumes it.
class Reactor final {
public:
    Reactor();
    ~Reactor();

    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    // The process-wide reactor; it lives until the process ends.
    static Reactor& shared();

    struct Watch;

    void add(const std::shared_ptr<Watch>& watch);
    void remove(const std::shared_ptr<Watch>& watch);
    // Makes the thread look at the watch list again.
    void wake();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One event source on a descriptor. It starts suspended. The read kind hands its handler the
// number of bytes the descriptor holds (0 at the end of the stream or when the count cannot be
// read); the write kind hands 0. resume(), suspend() and cancel() are meant for the source's
// own queue; after cancel() returns the handler does not start any more.
class IoSource final {
public:
    enum class Kind { Read, Write };

    IoSource(Reactor& reactor, int fd, Kind kind, SerialQueue& queue,
             std::function<void(std::size_t)> handler);
    ~IoSource();

    IoSource(const IoSource&) = delete;
    IoSource& operator=(const IoSource&) = delete;

    void resume();
    void suspend();
    void cancel();

private:
    Reactor& reactor_;
    std::shared_ptr<Reactor::Watch> watch_;
};

} // namespace platform
