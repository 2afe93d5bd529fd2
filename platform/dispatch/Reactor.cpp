#include "platform/dispatch/Reactor.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TaskGuard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

struct Reactor::Watch {
    Watch(Reactor& r, int f, IoSource::Kind k, SerialQueue& q, std::function<void(std::size_t)> h)
        : reactor(r), fd(f), kind(k), queue(q), handler(std::move(h)) {}

    Reactor& reactor;
    const int fd;
    const IoSource::Kind kind;
    SerialQueue& queue;
    std::function<void(std::size_t)> handler;

    std::mutex mutex;
    bool resumed = false;
    // A handler task is queued or running; the descriptor is not polled meanwhile.
    bool pending = false;
    bool cancelled = false;
};

struct Reactor::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Watch>> watches;
    int wakeFd = -1;
    bool stopping = false;
    std::thread thread;

    void run();
    void fire(const std::shared_ptr<Watch>& watch) const;
};

namespace {

void drainWake(int fd) {
    std::uint64_t value = 0;
    while (::read(fd, &value, sizeof value) > 0) {
    }
}

} // namespace

void Reactor::Impl::fire(const std::shared_ptr<Watch>& watch) const {
    const std::lock_guard lock(watch->mutex);
    if (watch->cancelled || !watch->resumed || watch->pending) {
        return;
    }
    watch->pending = true;
    // Posting under the watch's lock: a cancel() that has returned has been seen here.
    watch->queue.async([watch] {
        {
            const std::lock_guard inner(watch->mutex);
            if (watch->cancelled || !watch->resumed) {
                watch->pending = false;
                return;
            }
        }
        std::size_t count = 0;
        if (watch->kind == IoSource::Kind::Read) {
            int available = 0;
            if (::ioctl(watch->fd, FIONREAD, &available) == 0 && available > 0) {
                count = static_cast<std::size_t>(available);
            }
        }
        const bool handled =
            runGuarded([&] { watch->handler(count); }, "the handler of a descriptor watch");
        {
            // Only now may the descriptor be polled again: firing while the handler still
            // reads would hand the next handler a count of 0, which reads as end of stream.
            const std::lock_guard inner(watch->mutex);
            watch->pending = false;
            // A handler that threw would only throw again on the same ready descriptor, at
            // once and for ever: the watch waits until its owner resumes it.
            if (!handled) {
                watch->resumed = false;
            }
        }
        watch->reactor.wake();
    });
}

void Reactor::Impl::run() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Watch>> polled;
    for (;;) {
        fds.clear();
        polled.clear();
        fds.push_back(pollfd{wakeFd, POLLIN, 0});
        {
            const std::lock_guard lock(mutex);
            if (stopping) {
                return;
            }
            for (const auto& watch : watches) {
                const std::lock_guard inner(watch->mutex);
                if (watch->resumed && !watch->pending && !watch->cancelled) {
                    const short events = watch->kind == IoSource::Kind::Read ? POLLIN : POLLOUT;
                    fds.push_back(pollfd{watch->fd, events, 0});
                    polled.push_back(watch);
                }
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            continue; // EINTR
        }
        if ((fds[0].revents & POLLIN) != 0) {
            drainWake(wakeFd);
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            // POLLNVAL means the descriptor was closed under us: its watch is being cancelled.
            if ((fds[i].revents & (POLLIN | POLLOUT | POLLERR | POLLHUP)) != 0) {
                fire(polled[i - 1]);
            }
        }
    }
}

Reactor::Reactor() : impl_(std::make_unique<Impl>()) {
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Reactor::~Reactor() {
    {
        const std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    wake();
    impl_->thread.join();
    ::close(impl_->wakeFd);
}

Reactor& Reactor::shared() {
    // Never destroyed: sockets may still be closing while static objects go away.
    static auto* const reactor = new Reactor();
    return *reactor;
}

void Reactor::add(const std::shared_ptr<Watch>& watch) {
    {
        const std::lock_guard lock(impl_->mutex);
        impl_->watches.push_back(watch);
    }
    wake();
}

void Reactor::remove(const std::shared_ptr<Watch>& watch) {
    {
        const std::lock_guard lock(impl_->mutex);
        std::erase(impl_->watches, watch);
    }
    wake();
}

void Reactor::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(impl_->wakeFd, &one, sizeof one);
}

IoSource::IoSource(Reactor& reactor, int fd, Kind kind, SerialQueue& queue,
                   std::function<void(std::size_t)> handler)
    : reactor_(reactor),
      watch_(std::make_shared<Reactor::Watch>(reactor, fd, kind, queue, std::move(handler))) {
    reactor_.add(watch_);
}

IoSource::~IoSource() {
    cancel();
}

void IoSource::resume() {
    {
        const std::lock_guard lock(watch_->mutex);
        if (watch_->resumed || watch_->cancelled) {
            return;
        }
        watch_->resumed = true;
    }
    reactor_.wake();
}

void IoSource::suspend() {
    const std::lock_guard lock(watch_->mutex);
    watch_->resumed = false;
}

void IoSource::cancel() {
    {
        const std::lock_guard lock(watch_->mutex);
        if (watch_->cancelled) {
            return;
        }
        watch_->cancelled = true;
    }
    reactor_.remove(watch_);
}

} // namespace platform
