/*
 * Opens, accepts and closes TCP connections, with the socket's state confined to one serial queue.
 * Host lookups and blocking connects run on detached threads that touch no state themselves: they
 * post their outcome back to the queue with the number of the attempt, and an outdated number is
 * ignored. Once connected, a read and a write source call into the transfer code on that same
 * queue. Failures of a started socket end in closeWithError, which tears everything down and
 * reports the disconnect. Delegate calls are posted to the main queue, where the delegate is
 * looked up again.
 */
#include "support/socket/DispatchSocketCore.h"
#include "support/socket/SocketFailure.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/TaskGuard.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace socketlib {

namespace {

// Whether reading would report the end of the stream (or a failure) rather than wait.
bool atEndOfStream(int fd) {
    char byte = 0;
    // Peeking leaves the byte in place for the real read, and MSG_DONTWAIT keeps the queue from
    // blocking even on a blocking descriptor.
    const ssize_t result = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Zero bytes mean the peer has finished sending. An empty but open connection gives EAGAIN and
    // is not at its end, while an error such as ECONNRESET counts as the end.
    return result == 0 || (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The present flags are read first and only added to, so that other status flags of the descriptor
// survive.
bool setNonBlocking(int fd) {
    const int current = ::fcntl(fd, F_GETFL, 0);
    return current != -1 && ::fcntl(fd, F_SETFL, current | O_NONBLOCK) != -1;
}

// Callers may pass null when they do not care for the reason; the boolean result still tells them
// of the failure.
void setError(SocketError* out, SocketError error) {
    if (out != nullptr) {
        *out = std::move(error);
    }
}

// The addresses of an interface description for the families still enabled; false with
// the error when there is none.
bool resolveInterface(const std::string& description, std::uint16_t port, bool v4Disabled,
                      bool v6Disabled, std::optional<SocketAddress>& interface4,
                      std::optional<SocketAddress>& interface6, SocketError* error) {
    getInterfaceAddress(&interface4, &interface6, description, port);
    if (!interface4 && !interface6) {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "Unknown interface. Specify valid interface by name (e.g. "
                                    "\"en1\") or IP address."));
        return false;
    }
    // At least one family was found by now, so a missing IPv6 address means that the interface has
    // IPv4 only. With IPv4 disabled, nothing usable is left.
    if (v4Disabled && !interface6) {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "IPv4 has been disabled and specified interface doesn't "
                                    "support IPv6."));
        return false;
    }
    if (v6Disabled && !interface4) {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "IPv6 has been disabled and specified interface doesn't "
                                    "support IPv4."));
        return false;
    }
    return true;
}

// The pointer leads into the vector's own storage, so it holds only while the vector lives and is
// not changed.
const sockaddr* sockaddrOf(const SocketAddress& address) {
    return reinterpret_cast<const sockaddr*>(address.data());
}

std::uint16_t portOf(const SocketAddress& address) {
    return portFromAddress(address);
}

// The port is set in a copy of the structure, which then replaces the bytes; the host part is
// unchanged. Bytes that are neither address form are left as they are.
void setPort(SocketAddress& address, std::uint16_t port) {
    if (isIPv4Address(address)) {
        sockaddr_in value{};
        std::memcpy(&value, address.data(), sizeof value);
        value.sin_port = htons(port);
        address = addressBytes(value);
    } else if (isIPv6Address(address)) {
        sockaddr_in6 value{};
        std::memcpy(&value, address.data(), sizeof value);
        value.sin6_port = htons(port);
        address = addressBytes(value);
    }
}

} // namespace

// Without a queue from the caller the core makes one of its own, so sockets share a queue only
// when they are given the same one.
DispatchSocketCore::DispatchSocketCore(std::shared_ptr<platform::SerialQueue> queue,
                                       platform::DispatchClock& dispatchClock)
    : socketQueue(queue ? std::move(queue)
                        : std::make_shared<platform::SerialQueue>("DispatchSocket")),
      clock(dispatchClock) {}

DispatchSocketCore::~DispatchSocketCore() {
    // The owner closed the socket before letting go; what is left are descriptors of a socket
    // that never got that far.
    accept4Source.reset();
    accept6Source.reset();
    readSource.reset();
    writeSource.reset();
    connectTimer.reset();
    readTimer.reset();
    writeTimer.reset();
    // The sources above had to go first: none of them may still watch a descriptor number that the
    // system can hand out again after this.
    if (socket4FD != -1) {
        ::close(socket4FD);
    }
    if (socket6FD != -1) {
        ::close(socket6FD);
    }
}

// Waiting for the queue from a task on that same queue would never end, so there the block runs
// directly.
void DispatchSocketCore::runSync(const std::function<void()>& block) {
    if (socketQueue->isCurrent()) {
        block();
    } else {
        socketQueue->sync(block);
    }
}

// On the queue the block has finished when this returns; from elsewhere it has merely been queued.
// Callers must be right with either order.
void DispatchSocketCore::runAsyncOrInline(std::function<void()> block) {
    if (socketQueue->isCurrent()) {
        block();
    } else {
        runAsync(std::move(block));
    }
}

// The captured pointer keeps the core alive until the block has run, so blocks may use the core
// without holding it themselves. It also means the core must already be owned by a shared_ptr.
void DispatchSocketCore::runAsync(std::function<void()> block) {
    socketQueue->async([self = shared_from_this(), block = std::move(block)] { block(); });
}

// The descriptors, flags and queues have no lock; running on one serial queue is what protects
// them. Methods that change them therefore check this first.
void DispatchSocketCore::requireSocketQueue() const {
    if (!socketQueue->isCurrent()) {
        fail("Must be dispatched on socketQueue");
    }
}

// The slot is read both here and on the main thread, hence its mutex. The answer can be outdated
// as soon as the lock is released, so users of the pointers read them again later.
bool DispatchSocketCore::hasDelegate() const {
    const std::lock_guard lock(slot->mutex);
    return slot->delegate != nullptr && slot->owner != nullptr;
}

// The first check merely saves posting a task nobody would hear. The one that counts is made on
// the main queue, since the delegate may have been cleared in between.
void DispatchSocketCore::notify(
    std::function<void(DispatchSocketDelegate&, DispatchSocket&)> call) {
    if (!hasDelegate()) {
        return;
    }
    platform::postToMain([self = shared_from_this(), call = std::move(call)] {
        DispatchSocketDelegate* delegate = nullptr;
        DispatchSocket* owner = nullptr;
        {
            const std::lock_guard lock(self->slot->mutex);
            delegate = self->slot->delegate;
            owner = self->slot->owner;
        }
        // The lock is already released here, so the callback may itself take the slot's mutex, for
        // instance through a notification check.
        if (delegate != nullptr && owner != nullptr) {
            call(*delegate, *owner);
        }
    });
}

// Seconds are rounded to whole nanoseconds, so 1.5 becomes 1500000000, and then converted to the
// clock's own tick.
platform::DispatchClock::TimePoint DispatchSocketCore::deadlineAfter(double seconds) const {
    const auto nanos = std::llround(seconds * 1e9);
    return clock.now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(nanos));
}

// Checks what both ways of connecting have in common and stores the local addresses to bind to. It
// does not set kStarted; the callers do that at the point where their attempt counts as begun.
bool DispatchSocketCore::preConnectWithInterface(const std::string& interfaceDescription,
                                                 SocketError* error) {
    requireSocketQueue();
    if (!hasDelegate()) {
        setError(error, socketError(DispatchSocketErrorCode::BadConfig,
                                    "Attempting to connect without a delegate. Set a delegate "
                                    "first."));
        return false;
    }
    if ((flags & kStarted) != 0) {
        setError(error, socketError(DispatchSocketErrorCode::BadConfig,
                                    "Attempting to connect while connected or accepting "
                                    "connections. Disconnect first."));
        return false;
    }
    const bool v4Disabled = (config & kIPv4Disabled) != 0;
    const bool v6Disabled = (config & kIPv6Disabled) != 0;
    if (v4Disabled && v6Disabled) {
        setError(error, socketError(DispatchSocketErrorCode::BadConfig,
                                    "Both IPv4 and IPv6 have been disabled. Must enable at least "
                                    "one protocol first."));
        return false;
    }
    if (!interfaceDescription.empty()) {
        std::optional<SocketAddress> interface4;
        std::optional<SocketAddress> interface6;
        // Port 0 lets the description decide: "eth0:5000" binds the local end to 5000, while plain
        // "eth0" leaves the choice to the system.
        if (!resolveInterface(interfaceDescription, 0, v4Disabled, v6Disabled, interface4,
                              interface6, error)) {
            return false;
        }
        connectInterface4 = std::move(interface4);
        connectInterface6 = std::move(interface6);
    }
    // Requests left from before this attempt must not run on the new connection. Those queued
    // after this point wait until didConnect takes them up.
    readQueue.clear();
    writeQueue.clear();
    return true;
}

// True means only that the attempt is under way. A failed lookup or connect is reported later,
// through the disconnect callback.
bool DispatchSocketCore::connectToHost(const std::string& host, std::uint16_t port,
                                       const std::string& interfaceDescription, double timeout,
                                       SocketError* error) {
    requireSocketQueue();
    if (host.empty()) {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "Invalid host parameter (nil or \"\"). Should be a domain "
                                    "name or IP address string."));
        return false;
    }
    if (!preConnectWithInterface(interfaceDescription, error)) {
        return false;
    }
    // Set before anything can fail later on, because closeWithError reports a disconnect only for
    // a started socket.
    flags |= kStarted;
    connectHost = host;
    // Armed before the lookup starts, so that a timeout already due wins over any outcome.
    startConnectTimeout(timeout);

    // Name resolution blocks, so it runs on a thread of its own; its outcome carries the
    // attempt number and is dropped when the attempt has ended meanwhile.
    const int index = connectIndex;
    // This runs off the socket queue, so it works on its own copies of host and port and posts
    // results instead of touching members.
    const auto lookUp = [self = shared_from_this(), host, port, index] {
        // The two loopback names skip the resolver and offer both families; lookupDidSucceed then
        // drops a disabled one.
        if (host == "localhost" || host == "loopback") {
            self->runAsync([self, port, index] {
                self->lookupDidSucceed(index, loopbackAddress4(port), loopbackAddress6(port));
            });
            return;
        }
        char portText[8] = {};
        // A port has at most five digits, and the buffer is zero-filled with its last byte held
        // back, so the text is terminated.
        std::to_chars(portText, portText + sizeof portText - 1, port);
        addrinfo hints{};
        // Both families are asked for even if one is disabled: the configuration belongs to the
        // socket queue and is applied there, when the result arrives.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* results = nullptr;
        const int gai = ::getaddrinfo(host.c_str(), portText, &hints, &results);
        if (gai != 0) {
            self->runAsync([self, index, gai] { self->lookupDidFail(index, resolverError(gai)); });
            return;
        }
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(results, &::freeaddrinfo);
        std::optional<SocketAddress> found4;
        std::optional<SocketAddress> found6;
        for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
            // The first usable address of each family is kept, in the resolver's order; further
            // ones are not tried.
            if (!found4 && entry->ai_family == AF_INET &&
                entry->ai_addrlen == sizeof(sockaddr_in)) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry->ai_addr);
                found4 = SocketAddress(bytes, bytes + entry->ai_addrlen);
            } else if (!found6 && entry->ai_family == AF_INET6 &&
                       entry->ai_addrlen == sizeof(sockaddr_in6)) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry->ai_addr);
                found6 = SocketAddress(bytes, bytes + entry->ai_addrlen);
            }
        }
        if (!found4 && !found6) {
            self->runAsync([self, index] { self->lookupDidFail(index, resolverError(EAI_FAIL)); });
            return;
        }
        self->runAsync(
            [self, index, found4, found6] { self->lookupDidSucceed(index, found4, found6); });
    };
    // The thread's top: whatever the lookup lets out ends this attempt as a failed lookup,
    // never the process.
    const auto failLookup = [self = shared_from_this(), index](int code) {
        platform::runGuarded(
            [&] {
                self->runAsync(
                    [self, index, code] { self->lookupDidFail(index, resolverError(code)); });
            },
            "reporting a failed host name lookup");
    };
    try {
        std::thread([lookUp, failLookup] {
            try {
                lookUp();
            } catch (...) {
                platform::reportTaskFailure("looking up a host name");
                failLookup(EAI_FAIL);
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had now: the attempt fails as a lookup that could not run.
        failLookup(EAI_AGAIN);
    }
    return true;
}

void DispatchSocketCore::lookupDidFail(int index, const SocketError& error) {
    requireSocketQueue();
    // The attempt was closed, timed out or replaced while the lookup ran, so its outcome must not
    // touch the present state.
    if (index != connectIndex) {
        return;
    }
    endConnectTimeout();
    closeWithError(error);
}

// The attempt number and the timer are left alone here, so one timeout covers the lookup and the
// connect together: with 10 seconds and a lookup of 4, the connect has 6 left.
void DispatchSocketCore::lookupDidSucceed(int index, std::optional<SocketAddress> address4,
                                          std::optional<SocketAddress> address6) {
    requireSocketQueue();
    if (index != connectIndex) {
        return;
    }
    const bool v4Disabled = (config & kIPv4Disabled) != 0;
    const bool v6Disabled = (config & kIPv6Disabled) != 0;
    if (v4Disabled) {
        address4.reset();
    }
    if (v6Disabled) {
        address6.reset();
    }
    // A host with only an IPv4 address ends here when IPv4 is disabled: the address was dropped
    // above and no IPv6 address takes its place.
    if (v4Disabled && !address6) {
        closeWithError(socketError(DispatchSocketErrorCode::Other,
                                   "IPv4 has been disabled and DNS lookup found no IPv6 address."));
        return;
    }
    if (v6Disabled && !address4) {
        closeWithError(socketError(DispatchSocketErrorCode::Other,
                                   "IPv6 has been disabled and DNS lookup found no IPv4 address."));
        return;
    }
    // connectToHost has long returned true, so this failure goes to the delegate. Closing also
    // releases a descriptor that connectWithAddress may have left in its member.
    SocketError error;
    if (!connectWithAddress(address4, address6, &error)) {
        closeWithError(error);
    }
}

// Starts a connect to one address and returns without waiting for it. On false the new descriptor
// may still be stored in socket4FD or socket6FD, and the caller has to close it.
bool DispatchSocketCore::connectWithAddress(const std::optional<SocketAddress>& address4,
                                            const std::optional<SocketAddress>& address6,
                                            SocketError* error) {
    requireSocketQueue();
    if (!address4 && !address6) {
        fail("Expected at least one valid address");
    }
    // IPv6 is used when it is preferred and present, or when there is no IPv4 address. With both
    // present and no preference, IPv4 wins; the other address is not tried afterwards.
    const bool useIPv6 = ((config & kPreferIPv6) != 0 && address6) || !address4;
    const SocketAddress address = useIPv6 ? *address6 : *address4;
    const int fd = ::socket(useIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        setError(error, systemError(errno, "Error in socket() function"));
        return false;
    }
    (useIPv6 ? socket6FD : socket4FD) = fd;

    const auto& interfaceAddress = useIPv6 ? connectInterface6 : connectInterface4;
    if (interfaceAddress) {
        // Address reuse matters only for a fixed local port, which may still be held by an earlier
        // connection in its waiting state. With port 0 the system picks a free one.
        if (portOf(*interfaceAddress) != 0) {
            const int reuse = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        }
        if (::bind(fd, sockaddrOf(*interfaceAddress),
                   static_cast<socklen_t>(interfaceAddress->size())) != 0) {
            setError(error, systemError(errno, "Error in bind() function"));
            return false;
        }
    }
    // There is no per-socket switch for the broken-pipe signal here: every send passes
    // MSG_NOSIGNAL instead.

    // The blocking connect runs on a thread of its own, on a duplicate of the descriptor: if
    // the attempt ends first (a timeout closes the socket), the number may be handed to another
    // socket, which a late connect must never touch.
    const int connectFD = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (connectFD == -1) {
        setError(error, systemError(errno, "Error in connect() function"));
        return false;
    }
    // Read on the queue, before the thread exists; the thread itself must not look at
    // connectIndex.
    const int index = connectIndex;
    const auto attempt = [self = shared_from_this(), connectFD, address, index] {
        // A duplicate refers to the same open socket, so a connection made through it holds for
        // the descriptor kept in the core as well.
        const bool connected =
            ::connect(connectFD, sockaddrOf(address), static_cast<socklen_t>(address.size())) == 0;
        // Saved at once, since the close that follows may overwrite errno.
        const int failure = errno;
        ::close(connectFD);
        // The thread's top: what reporting the outcome lets out ends this attempt, never the
        // process.
        try {
            if (connected) {
                self->runAsync([self, index] { self->didConnect(index); });
            } else {
                SocketError refused = systemError(failure, "Error in connect() function");
                self->runAsync([self, index, refused] { self->didNotConnect(index, refused); });
            }
        } catch (...) {
            platform::reportTaskFailure("connecting a socket");
            platform::runGuarded(
                [&] {
                    self->runAsync([self, index] {
                        // The exception carries no system error number, so a general input/output
                        // error stands in for it.
                        self->didNotConnect(index, systemError(EIO, "Error in connect() function"));
                    });
                },
                "reporting a failed connection");
        }
    };
    try {
        std::thread(attempt).detach();
    } catch (const std::system_error& refused) {
        ::close(connectFD);
        // The caller hears of a missing thread directly through the return value, as no outcome
        // will ever be posted for this attempt.
        setError(error, systemError(refused.code().value(), "Error in connect() function"));
        return false;
    }
    return true;
}

// Turns a finished connect into a working connection: it stops the timeout, tells the delegate,
// switches the descriptor to non-blocking and starts the sources. The order matters, as the steps
// below explain.
void DispatchSocketCore::didConnect(int index) {
    requireSocketQueue();
    if (index != connectIndex) {
        return;
    }
    flags |= kConnected;
    // This also moves connectIndex on, so nothing else belonging to this attempt can take effect
    // after it.
    endConnectTimeout();

    const int fd = connectedFD();
    // Connecting opens a descriptor of one family only, so an empty IPv4 slot means that the
    // connection is IPv6.
    const bool ipv6 = socket4FD == -1;
    const auto host = ipv6 ? connectedHostFromSocket6(fd) : connectedHostFromSocket4(fd);
    const auto port = ipv6 ? connectedPortFromSocket6(fd) : connectedPortFromSocket4(fd);
    // Posted before the steps that can still fail, so that the connect is queued for the delegate
    // ahead of a disconnect.
    notify([host = host.value_or(std::string()), port](DispatchSocketDelegate& delegate,
                                                       DispatchSocket& socket) {
        delegate.didConnectToHost(socket, host, port);
    });

    // Not done before the connect: the duplicate shares this setting, and a non-blocking connect
    // would return EINPROGRESS at once instead of waiting for the outcome.
    if (!setNonBlocking(fd)) {
        closeWithError(socketError(DispatchSocketErrorCode::Other,
                                   "Error enabling non-blocking IO on socket (fcntl)"));
        return;
    }
    setupReadAndWriteSources();
    // Reads and writes may have been queued while the connect was under way; they are started now
    // that the sources exist.
    maybeDequeueRead();
    maybeDequeueWrite();
}

void DispatchSocketCore::didNotConnect(int index, const SocketError& error) {
    requireSocketQueue();
    if (index != connectIndex) {
        return;
    }
    closeWithError(error);
}

bool DispatchSocketCore::connectToAddress(const SocketAddress& address,
                                          const std::string& interfaceDescription, double timeout,
                                          SocketError* error) {
    requireSocketQueue();
    std::optional<SocketAddress> address4;
    std::optional<SocketAddress> address6;
    // Exactly one of the two optionals is set after this, and connectWithAddress derives the
    // family from it.
    if (isIPv4Address(address)) {
        address4 = address;
    } else if (isIPv6Address(address)) {
        address6 = address;
    } else {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "A valid IPv4 or IPv6 address was not given"));
        return false;
    }
    if ((config & kIPv4Disabled) != 0 && address4) {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "IPv4 has been disabled and an IPv4 address was passed."));
        return false;
    }
    if ((config & kIPv6Disabled) != 0 && address6) {
        setError(error, socketError(DispatchSocketErrorCode::BadParam,
                                    "IPv6 has been disabled and an IPv6 address was passed."));
        return false;
    }
    if (!preConnectWithInterface(interfaceDescription, error)) {
        return false;
    }
    // No name was looked up, so the numeric text of the address serves as the host.
    connectHost = hostFromAddress(address).value_or(std::string());
    if (!connectWithAddress(address4, address6, error)) {
        // Nothing started: the half-made descriptor goes without a callback.
        for (int* fd : {&socket4FD, &socket6FD}) {
            if (*fd != -1) {
                ::close(*fd);
                *fd = -1;
            }
        }
        // Besides moving the attempt number on, this forgets the interface addresses, which would
        // otherwise be bound to by the next attempt.
        endConnectTimeout();
        return false;
    }
    // The connect thread may already be done, but its outcome is queued behind this task. The flag
    // and the timer are therefore in place before didConnect or didNotConnect can run.
    flags |= kStarted;
    startConnectTimeout(timeout);
    return true;
}

// A timeout of 0 is not the same as none: its deadline is the present moment, so the timer is due
// immediately.
void DispatchSocketCore::startConnectTimeout(double timeout) {
    if (timeout < 0) {
        return;
    }
    connectTimer = std::make_unique<platform::OneShotTimer>(
        *socketQueue, clock, deadlineAfter(timeout), [this] {
            endConnectTimeout();
            closeWithError(connectTimeoutError());
        });
}

void DispatchSocketCore::endConnectTimeout() {
    // Safe from inside the timer's own handler: the running handler is kept by its task.
    connectTimer.reset();
    // Outdates whatever the ended attempt still has on its way. If it ran as number 4, the counter
    // is now 5, and a late didConnect(4) returns without effect.
    ++connectIndex;
    connectInterface4.reset();
    connectInterface6.reset();
}

// Unlike connecting, this does all its work before returning, so a failure is reported only
// through the result and the error, never to the delegate.
bool DispatchSocketCore::acceptOnInterface(const std::string& interfaceDescription,
                                           std::uint16_t port, SocketError* error) {
    requireSocketQueue();
    if (!hasDelegate()) {
        setError(error, socketError(DispatchSocketErrorCode::BadConfig,
                                    "Attempting to accept without a delegate. Set a delegate "
                                    "first."));
        return false;
    }
    const bool v4Disabled = (config & kIPv4Disabled) != 0;
    const bool v6Disabled = (config & kIPv6Disabled) != 0;
    if (v4Disabled && v6Disabled) {
        setError(error, socketError(DispatchSocketErrorCode::BadConfig,
                                    "Both IPv4 and IPv6 have been disabled. Must enable at least "
                                    "one protocol first."));
        return false;
    }
    if ((flags & kStarted) != 0) {
        setError(error, socketError(DispatchSocketErrorCode::BadConfig,
                                    "Attempting to accept while connected or accepting "
                                    "connections. Disconnect first."));
        return false;
    }
    readQueue.clear();
    writeQueue.clear();

    std::optional<SocketAddress> interface4;
    std::optional<SocketAddress> interface6;
    if (!resolveInterface(interfaceDescription, port, v4Disabled, v6Disabled, interface4,
                          interface6, error)) {
        return false;
    }
    // An address may have been found for a disabled family; it is left out here. resolveInterface
    // has made sure that at least one family remains.
    const bool use4 = !v4Disabled && interface4;
    const bool use6 = !v6Disabled && interface6;

    // Gives a listening descriptor, or -1 with the error set and nothing left open.
    const auto createListener = [error](const SocketAddress& address, int family) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd == -1) {
            setError(error, systemError(errno, "Error in socket() function"));
            return -1;
        }
        // The error is built before the close, which could replace the errno of the call that
        // failed.
        const auto failWith = [&](const char* reason) {
            setError(error, systemError(errno, reason));
            ::close(fd);
            return -1;
        };
        // The accept loop runs until accept4 finds nothing more. On a blocking listener that last
        // call would wait and hold up the socket queue.
        if (!setNonBlocking(fd)) {
            return failWith("Error enabling non-blocking IO on socket (fcntl)");
        }
        const int on = 1;
        // Lets the port be bound again while connections of an earlier listener are still in their
        // waiting state.
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
            return failWith("Error enabling address reuse (setsockopt)");
        }
        // Linux would let an IPv6 listener take the IPv4 port as well; keep the families apart
        // so that both can listen on one port.
        if (family == AF_INET6) {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        }
        if (::bind(fd, sockaddrOf(address), static_cast<socklen_t>(address.size())) != 0) {
            return failWith("Error in bind() function");
        }
        if (::listen(fd, 1024) != 0) {
            return failWith("Error in listen() function");
        }
        return fd;
    };

    if (use4) {
        socket4FD = createListener(*interface4, AF_INET);
        if (socket4FD == -1) {
            return false;
        }
    }
    if (use6) {
        // With port 0 the system has just picked one for IPv4. If that was 49200, IPv6 asks for
        // 49200 too, so both families are reached under one port.
        if (use4 && portOf(*interface6) == 0) {
            setPort(*interface6, localPortFromSocket4(socket4FD));
        }
        socket6FD = createListener(*interface6, AF_INET6);
        // It is both families or none: a failed IPv6 listener takes the IPv4 one down with it,
        // leaving the socket unstarted and ready for another try.
        if (socket6FD == -1) {
            if (socket4FD != -1) {
                ::close(socket4FD);
                socket4FD = -1;
            }
            return false;
        }
    }

    const auto makeSource = [this](int fd) {
        auto source = std::make_unique<platform::IoSource>(platform::Reactor::shared(), fd,
                                                           platform::IoSource::Kind::Read,
                                                           *socketQueue, [this, fd](std::size_t) {
                                                               // One pending connection at least;
                                                               // take them until none is left.
                                                               while (doAccept(fd)) {
                                                               }
                                                           });
        // A source reports nothing until it is resumed. Its handler runs on the socket queue, so
        // it cannot start before this method is done there.
        source->resume();
        return source;
    };
    if (socket4FD != -1) {
        accept4Source = makeSource(socket4FD);
    }
    if (socket6FD != -1) {
        accept6Source = makeSource(socket6FD);
    }
    flags |= kStarted;
    return true;
}

// The result steers the caller's loop: true means that a connection was taken and more may be
// waiting, even if this one was closed for want of a delegate.
bool DispatchSocketCore::doAccept(int listenFD) {
    const bool ipv6 = listenFD == socket6FD;
    sockaddr_storage peer{};
    socklen_t length = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const int fd = ::accept4(listenFD, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd == -1) {
        return false;
    }
    if (!setNonBlocking(fd)) {
        ::close(fd);
        return false;
    }
    // The bytes are copied as the system filled them, limited to the size of the storage, so an
    // IPv4 peer gives a 16-byte address.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&peer);
    SocketAddress peerAddress(bytes, bytes + std::min<std::size_t>(length, sizeof peer));

    if (!hasDelegate()) {
        ::close(fd);
        return true;
    }
    // The descriptor travels as a bare number, so until a new core takes it over this task is
    // responsible for closing it.
    platform::postToMain([self = shared_from_this(), fd, ipv6, peerAddress] {
        DispatchSocketDelegate* delegate = nullptr;
        DispatchSocket* owner = nullptr;
        {
            const std::lock_guard lock(self->slot->mutex);
            delegate = self->slot->delegate;
            owner = self->slot->owner;
        }
        // The delegate or the listening socket may have gone since the connection was accepted; no
        // one is left to own the connection.
        if (delegate == nullptr || owner == nullptr) {
            ::close(fd);
            return;
        }
        auto queue = delegate->newSocketQueueForConnectionFromAddress(peerAddress, *owner);
        // If the delegate offers no queue, the constructor creates one, so the new connection does
        // not run on the listener's queue.
        auto core = std::make_shared<DispatchSocketCore>(std::move(queue), self->clock);
        auto accepted = std::make_unique<DispatchSocket>(DispatchSocket::AcceptedTag{}, core);
        accepted->setDelegate(delegate);
        // Done synchronously, so that the delegate receives a socket that already counts as
        // connected. The core now owns the descriptor and closes it when it ends.
        core->runSync([&core, fd, ipv6] {
            (ipv6 ? core->socket6FD : core->socket4FD) = fd;
            core->flags = kStarted | kConnected;
        });
        core->runAsync([core] {
            // This runs as a task of its own, and the new owner may have closed the socket by
            // then. The flag would be cleared and there would be no descriptor to watch.
            if ((core->flags & kConnected) != 0) {
                core->setupReadAndWriteSources();
            }
        });
        // Ownership passes to the delegate, while the listening socket is only lent for the call.
        delegate->didAcceptNewSocket(*owner, std::move(accepted));
    });
    return true;
}

// Needs an open, non-blocking descriptor. Both sources share it and run their handlers on the
// socket queue, so reading and writing never overlap.
void DispatchSocketCore::setupReadAndWriteSources() {
    requireSocketQueue();
    const int fd = connectedFD();
    readSource = std::make_unique<platform::IoSource>(
        platform::Reactor::shared(), fd, platform::IoSource::Kind::Read, *socketQueue,
        [this](std::size_t available) {
            closingOnException("reading from a socket", [&] { readSourceFired(available); });
        });
    writeSource = std::make_unique<platform::IoSource>(
        platform::Reactor::shared(), fd, platform::IoSource::Kind::Write, *socketQueue,
        [this](std::size_t) {
            closingOnException("writing to a socket", [&] {
                flags |= kSocketCanAcceptBytes;
                doWriteData();
            });
        });
    socketFDBytesAvailable = 0;
    flags &= ~kReadSourceSuspended;
    readSource->resume();
    // A new connection counts as writable from the start, so the write source is not resumed here.
    // Its handler would only set this same flag and call doWriteData.
    flags |= kSocketCanAcceptBytes;
    flags |= kWriteSourceSuspended;
}

// Runs one source handler and turns whatever it throws into a closed connection. The text given
// completes the message, as in "The connection failed while reading from a socket".
template <class Work>
void DispatchSocketCore::closingOnException(const char* doing, Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (...) {
        // The connection cannot be trusted any more: it ends with an error, which its owner
        // handles as any lost connection.
        platform::reportTaskFailure(doing);
        closeWithError(socketError(DispatchSocketErrorCode::Other,
                                   std::string("The connection failed while ") + doing));
    }
}

void DispatchSocketCore::readSourceFired(std::size_t available) {
    // A readiness report can reach us after an earlier pass has read what caused it: no bytes
    // then means the end of the stream only when the descriptor says so.
    if (available == 0 && !atEndOfStream(connectedFD())) {
        return;
    }
    // Recorded before either branch, so the read code starts from the count of this report and not
    // from an older one.
    socketFDBytesAvailable = available;
    if (available > 0) {
        doReadData();
    } else {
        doReadEOF();
    }
}

// The flag mirrors the source's state, so repeated calls suspend it once and a single resume is
// enough to undo them. Without a source nothing happens.
void DispatchSocketCore::suspendReadSource() {
    if ((flags & kReadSourceSuspended) == 0 && readSource) {
        readSource->suspend();
        flags |= kReadSourceSuspended;
    }
}

void DispatchSocketCore::resumeReadSource() {
    if ((flags & kReadSourceSuspended) != 0 && readSource) {
        readSource->resume();
        flags &= ~kReadSourceSuspended;
    }
}

void DispatchSocketCore::suspendWriteSource() {
    if ((flags & kWriteSourceSuspended) == 0 && writeSource) {
        writeSource->suspend();
        flags |= kWriteSourceSuspended;
    }
}

// The counterpart for writing. Right after setup the flag is already set, so the first call here
// is what starts the source.
void DispatchSocketCore::resumeWriteSource() {
    if ((flags & kWriteSourceSuspended) != 0 && writeSource) {
        writeSource->resume();
        flags &= ~kWriteSourceSuspended;
    }
}

// The one way down for a started socket, whether it failed or was asked to close. It drops pending
// work, ends TLS, cancels the sources, closes the descriptors and reports last. An empty error
// stands for a requested close.
void DispatchSocketCore::closeWithError(const std::optional<SocketError>& error) {
    requireSocketQueue();
    // First of all, the attempt is outdated, so a lookup or connect still running on its thread
    // finds a different number when it reports.
    endConnectTimeout();
    if (currentRead) {
        endCurrentRead();
    }
    if (currentWrite) {
        endCurrentWrite();
    }
    // Requests still waiting are discarded without being carried out; their owner learns of it
    // from the disconnect.
    readQueue.clear();
    writeQueue.clear();
    preBuffer.reset();

    // The closing message goes out while the descriptor is still open.
    if (sslContext) {
        sslContext->close();
        sslContext.reset();
    }
    tlsPacket.reset();
    sslPreBuffer.reset();
    sslWriteCachedLength = 0;
    sslErrCode = 0;

    // A cancelled source runs no handler any more, so the descriptors can go at once.
    for (auto* source : {&accept4Source, &accept6Source, &readSource, &writeSource}) {
        if (*source) {
            (*source)->cancel();
            source->reset();
        }
    }
    for (int* fd : {&socket4FD, &socket6FD}) {
        if (*fd != -1) {
            ::close(*fd);
            *fd = -1;
        }
    }

    // Read before the flags are cleared below, as it decides whether the delegate hears anything.
    const bool wasStarted = (flags & kStarted) != 0;
    socketFDBytesAvailable = 0;
    // Pending disconnect-after requests vanish with the other flags, so the next connection starts
    // without them. The settings in config are kept apart and survive.
    flags = 0;
    // A socket that never started closes silently. So does a second close in a row, because the
    // first one has cleared kStarted, and the delegate gets one disconnect for each start.
    if (wasStarted) {
        notify([error](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
            delegate.socketDidDisconnect(socket, error);
        });
    }
}

// Carries out a disconnect-after request once the sides it names are idle. Without such a request
// it does nothing, so it may be called after any finished read or write.
void DispatchSocketCore::maybeClose() {
    requireSocketQueue();
    bool shouldClose = false;
    if ((flags & kDisconnectAfterReads) != 0) {
        // An empty queue is not enough, since a request in progress has already left it; the side
        // must also not be busy.
        if (readQueue.empty() && !readSideBusy()) {
            if ((flags & kDisconnectAfterWrites) != 0) {
                // With both requested, both sides must be idle. If the reads are done but one
                // write is waiting, the socket stays open until a later call finds that write
                // finished.
                shouldClose = writeQueue.empty() && !writeSideBusy();
            } else {
                shouldClose = true;
            }
        }
    } else if ((flags & kDisconnectAfterWrites) != 0) {
        shouldClose = writeQueue.empty() && !writeSideBusy();
    }
    if (shouldClose) {
        // The close was asked for, so it is reported without an error.
        closeWithError(std::nullopt);
    }
}

} // namespace socketlib
