#include "support/socket/DispatchSocketCore.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace socketlib {

namespace {

[[noreturn]] void fail(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

void DispatchSocketCore::queueRead(std::unique_ptr<DispatchReadPacket> packet) {
    requireSocketQueue();
    if ((flags & kStarted) == 0 || (flags & kForbidReadsWrites) != 0) {
        return;
    }
    readQueue.push_back(std::move(packet));
    maybeDequeueRead();
}

void DispatchSocketCore::queueWrite(std::unique_ptr<DispatchWritePacket> packet) {
    requireSocketQueue();
    if ((flags & kStarted) == 0 || (flags & kForbidReadsWrites) != 0) {
        return;
    }
    writeQueue.push_back(std::move(packet));
    maybeDequeueWrite();
}

void DispatchSocketCore::maybeDequeueRead() {
    requireSocketQueue();
    if (currentRead || (flags & kConnected) == 0) {
        return;
    }
    if (!readQueue.empty()) {
        currentRead = std::move(readQueue.front());
        readQueue.pop_front();
        setupReadTimer(currentRead->timeout);
        doReadData();
    } else if ((flags & kDisconnectAfterReads) != 0) {
        if ((flags & kDisconnectAfterWrites) != 0 && (!writeQueue.empty() || currentWrite)) {
            return;
        }
        closeWithError(std::nullopt);
    }
}

void DispatchSocketCore::doReadData() {
    if (!currentRead || (flags & kReadsPaused) != 0) {
        if (socketFDBytesAvailable > 0) {
            // Nobody wants the bytes yet: leave them with the system until a read comes.
            suspendReadSource();
        }
        return;
    }
    const std::size_t estimated = socketFDBytesAvailable;
    if (estimated == 0 && preBuffer.availableBytes() == 0) {
        resumeReadSource();
        return;
    }

    DispatchReadPacket& packet = *currentRead;
    bool done = false;
    bool found = false;
    std::optional<SocketError> error;
    std::size_t totalThisPass = 0;

    // Hands the packet what the pre-buffer holds for it and decides whether the read is done.
    const auto takeFromPreBuffer = [&] {
        if (preBuffer.availableBytes() == 0) {
            return;
        }
        const std::size_t count =
            packet.isTermRead() ? packet.readLengthForTermWithPreBuffer(preBuffer, found)
                                : packet.readLengthForNonTermWithHint(preBuffer.availableBytes());
        packet.ensureCapacityForAdditionalDataOfLength(count);
        std::memcpy(packet.buffer->data() + packet.startOffset + packet.bytesDone,
                    preBuffer.readBuffer(), count);
        preBuffer.didRead(count);
        packet.bytesDone += count;
        totalThisPass += count;
        if (packet.isFixedLength()) {
            done = packet.bytesDone == packet.readLength;
        } else if (packet.isTermRead()) {
            if (found) {
                done = true;
            } else if (packet.maxLength > 0 && packet.bytesDone >= packet.maxLength) {
                error = readMaxedOutError();
            }
        } else if (packet.maxLength > 0 && packet.bytesDone == packet.maxLength) {
            done = true;
        }
    };

    takeFromPreBuffer();

    bool socketEOF = (flags & kReadEOF) != 0;
    bool waiting = !done && !error && !socketEOF && estimated == 0;
    if (!done && !error && !socketEOF && estimated > 0) {
        // The pre-buffer is empty here. Bytes go through it so that whatever follows the
        // current read stays there for the next one; the length asked for is what the
        // descriptor reported, capped by the read's own limits.
        const std::size_t length = packet.isTermRead()
                                       ? packet.readLengthForTermWithHint(estimated)
                                       : packet.readLengthForNonTermWithHint(estimated);
        preBuffer.ensureCapacityForWrite(length);
        const ssize_t result = ::read(connectedFD(), preBuffer.writeBuffer(), length);
        if (result < 0) {
            if (wouldBlock(errno)) {
                waiting = true;
            } else {
                error = systemError(errno, "Error in read() function");
            }
            socketFDBytesAvailable = 0;
        } else if (result == 0) {
            socketEOF = true;
            socketFDBytesAvailable = 0;
        } else {
            const auto count = static_cast<std::size_t>(result);
            if (count < length) {
                socketFDBytesAvailable = 0;
            } else {
                socketFDBytesAvailable -= std::min(count, socketFDBytesAvailable);
            }
            if (socketFDBytesAvailable == 0) {
                waiting = true;
            }
            preBuffer.didWrite(count);
            takeFromPreBuffer();
        }
    }

    if (!done && !error && !packet.isTermRead() && !packet.isFixedLength() && totalThisPass > 0) {
        done = true;
    }

    if (done) {
        completeCurrentRead();
        if (!error && (!socketEOF || preBuffer.availableBytes() > 0)) {
            maybeDequeueRead();
        }
    } else if (totalThisPass > 0) {
        const long tag = packet.tag;
        notify([totalThisPass, tag](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
            delegate.didReadPartialDataOfLength(socket, totalThisPass, tag);
        });
    }

    if (error) {
        closeWithError(error);
    } else if (socketEOF) {
        doReadEOF();
    } else if (waiting) {
        resumeReadSource();
    }
}

void DispatchSocketCore::doReadEOF() {
    flags |= kReadEOF;
    if ((flags & kReadStreamClosed) != 0 || preBuffer.availableBytes() > 0) {
        suspendReadSource();
        return;
    }
    if ((config & kAllowHalfDuplexConnection) != 0) {
        pollfd entry{connectedFD(), POLLOUT, 0};
        if (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLOUT) != 0 &&
            (entry.revents & (POLLERR | POLLHUP)) == 0) {
            flags |= kReadStreamClosed;
            notify([](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
                delegate.socketDidCloseReadStream(socket);
            });
            suspendReadSource();
            return;
        }
    }
    closeWithError(closedError());
}

void DispatchSocketCore::completeCurrentRead() {
    if (!currentRead) {
        fail("Trying to complete current read when there is no current read.");
    }
    DispatchReadPacket& packet = *currentRead;
    std::vector<std::uint8_t> result;
    if (packet.bufferOwner) {
        packet.buffer->resize(packet.bytesDone);
        result = std::move(*packet.buffer);
    } else {
        const std::size_t end = packet.startOffset + packet.bytesDone;
        if (packet.buffer->size() > packet.originalBufferLength) {
            packet.buffer->resize(std::max(packet.originalBufferLength, end));
        }
        const auto first = packet.buffer->begin() + static_cast<std::ptrdiff_t>(packet.startOffset);
        result.assign(first, first + static_cast<std::ptrdiff_t>(packet.bytesDone));
    }
    const long tag = packet.tag;
    notify([data = std::move(result), tag](DispatchSocketDelegate& delegate,
                                           DispatchSocket& socket) mutable {
        delegate.didReadData(socket, std::move(data), tag);
    });
    endCurrentRead();
}

void DispatchSocketCore::endCurrentRead() {
    readTimer.reset();
    currentRead.reset();
}

void DispatchSocketCore::setupReadTimer(double timeout) {
    if (timeout < 0) {
        return;
    }
    readTimer = std::make_unique<platform::OneShotTimer>(
        *socketQueue, clock, deadlineAfter(timeout), [this] { doReadTimeout(); });
}

void DispatchSocketCore::doReadTimeout() {
    flags |= kReadsPaused;
    const long tag = currentRead ? currentRead->tag : 0;
    const double elapsed = currentRead ? currentRead->timeout : 0;
    const std::size_t bytesDone = currentRead ? currentRead->bytesDone : 0;
    if (!hasDelegate()) {
        doReadTimeoutWithExtension(0);
        return;
    }
    // The answer comes back through the socket queue; reading stays paused until then.
    notify([self = shared_from_this(), tag, elapsed, bytesDone](DispatchSocketDelegate& delegate,
                                                                DispatchSocket& socket) {
        const double extension = delegate.shouldTimeoutReadWithTag(socket, tag, elapsed, bytesDone);
        self->runAsync([self, extension] { self->doReadTimeoutWithExtension(extension); });
    });
}

void DispatchSocketCore::doReadTimeoutWithExtension(double extension) {
    if (!currentRead) {
        return;
    }
    if (extension > 0) {
        currentRead->timeout += extension;
        readTimer = std::make_unique<platform::OneShotTimer>(
            *socketQueue, clock, deadlineAfter(extension), [this] { doReadTimeout(); });
        flags &= ~kReadsPaused;
        doReadData();
    } else {
        closeWithError(readTimeoutError());
    }
}

void DispatchSocketCore::maybeDequeueWrite() {
    requireSocketQueue();
    if (currentWrite || (flags & kConnected) == 0) {
        return;
    }
    if (!writeQueue.empty()) {
        currentWrite = std::move(writeQueue.front());
        writeQueue.pop_front();
        setupWriteTimer(currentWrite->timeout);
        doWriteData();
    } else if ((flags & kDisconnectAfterWrites) != 0) {
        if ((flags & kDisconnectAfterReads) != 0 && (!readQueue.empty() || currentRead)) {
            return;
        }
        closeWithError(std::nullopt);
    }
}

void DispatchSocketCore::doWriteData() {
    if (!currentWrite || (flags & kWritesPaused) != 0) {
        if ((flags & kSocketCanAcceptBytes) != 0) {
            // Otherwise the write source would fire without end.
            suspendWriteSource();
        }
        return;
    }
    if ((flags & kSocketCanAcceptBytes) == 0) {
        resumeWriteSource();
        return;
    }

    DispatchWritePacket& packet = *currentWrite;
    bool waiting = false;
    std::optional<SocketError> error;
    std::size_t written = 0;
    const std::size_t remaining = packet.buffer.size() - packet.bytesDone;
    // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the process.
    const ssize_t result =
        ::send(connectedFD(), packet.buffer.data() + packet.bytesDone, remaining, MSG_NOSIGNAL);
    if (result < 0) {
        if (wouldBlock(errno)) {
            waiting = true;
        } else {
            error = systemError(errno, "Error in write() function");
        }
    } else {
        written = static_cast<std::size_t>(result);
    }

    if (waiting) {
        flags &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
    }
    if (written > 0) {
        packet.bytesDone += written;
        if (packet.bytesDone == packet.buffer.size()) {
            completeCurrentWrite();
            if (error) {
                closeWithError(error);
            } else {
                maybeDequeueWrite();
            }
            return;
        }
    }
    if (!error && !waiting) {
        flags &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
        if (written > 0) {
            const long tag = packet.tag;
            notify([written, tag](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
                delegate.didWritePartialDataOfLength(socket, written, tag);
            });
        }
    }
    if (error) {
        closeWithError(error);
    }
}

void DispatchSocketCore::completeCurrentWrite() {
    if (!currentWrite) {
        fail("Trying to complete current write when there is no current write.");
    }
    const long tag = currentWrite->tag;
    notify([tag](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
        delegate.didWriteDataWithTag(socket, tag);
    });
    endCurrentWrite();
}

void DispatchSocketCore::endCurrentWrite() {
    writeTimer.reset();
    currentWrite.reset();
}

void DispatchSocketCore::setupWriteTimer(double timeout) {
    if (timeout < 0) {
        return;
    }
    writeTimer = std::make_unique<platform::OneShotTimer>(
        *socketQueue, clock, deadlineAfter(timeout), [this] { doWriteTimeout(); });
}

void DispatchSocketCore::doWriteTimeout() {
    flags |= kWritesPaused;
    const long tag = currentWrite ? currentWrite->tag : 0;
    const double elapsed = currentWrite ? currentWrite->timeout : 0;
    const std::size_t bytesDone = currentWrite ? currentWrite->bytesDone : 0;
    if (!hasDelegate()) {
        doWriteTimeoutWithExtension(0);
        return;
    }
    notify([self = shared_from_this(), tag, elapsed, bytesDone](DispatchSocketDelegate& delegate,
                                                                DispatchSocket& socket) {
        const double extension =
            delegate.shouldTimeoutWriteWithTag(socket, tag, elapsed, bytesDone);
        self->runAsync([self, extension] { self->doWriteTimeoutWithExtension(extension); });
    });
}

void DispatchSocketCore::doWriteTimeoutWithExtension(double extension) {
    if (!currentWrite) {
        return;
    }
    if (extension > 0) {
        currentWrite->timeout += extension;
        writeTimer = std::make_unique<platform::OneShotTimer>(
            *socketQueue, clock, deadlineAfter(extension), [this] { doWriteTimeout(); });
        flags &= ~kWritesPaused;
        doWriteData();
    } else {
        closeWithError(writeTimeoutError());
    }
}

} // namespace socketlib
