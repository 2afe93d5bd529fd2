/*
 * Serves the queued reads and writes of one socket, in plain form or through TLS. Each direction
 * has a queue, one current packet, a timer and a pause flag. A queued packet is taken up by
 * maybeDequeueRead or maybeDequeueWrite, moved along by doReadData or doWriteData as the
 * descriptor becomes ready, reported to the delegate through notify, and followed by the next.
 * State is shared through flags without locks, so this code has to run on the socket queue. A TLS
 * marker in each queue holds its direction until the other arrives there too.
 */
#include "support/socket/DispatchSocketCore.h"

#include "support/socket/SocketFailure.h"
#include "support/socket/TLSStatus.h"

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

// Plain bytes handed to the TLS layer at a time.
constexpr std::size_t kMaxSecureWritePiece = 32768;

} // namespace

// A read that comes before the start or after reads were forbidden is destroyed here without a
// word to the delegate. One that comes before the connection is up stays queued, because
// maybeDequeueRead does nothing until kConnected is set.
void DispatchSocketCore::queueRead(std::unique_ptr<DispatchReadPacket> packet) {
    requireSocketQueue();
    if ((flags & kStarted) == 0 || (flags & kForbidReadsWrites) != 0) {
        return;
    }
    readQueue.push_back(std::move(packet));
    maybeDequeueRead();
}

// Follows the same rules as queueRead: a refused packet is dropped with its data and no delegate
// call is made for it.
void DispatchSocketCore::queueWrite(std::unique_ptr<DispatchWritePacket> packet) {
    requireSocketQueue();
    if ((flags & kStarted) == 0 || (flags & kForbidReadsWrites) != 0) {
        return;
    }
    writeQueue.push_back(std::move(packet));
    maybeDequeueWrite();
}

// Starts the next queued entry when the read side is free. With the queue empty it carries out a
// disconnect that was put off until the reads were finished, which is why it has to be called
// after each completed read.
void DispatchSocketCore::maybeDequeueRead() {
    requireSocketQueue();
    if (readSideBusy() || (flags & kConnected) == 0) {
        return;
    }
    if (!readQueue.empty()) {
        ReadQueueEntry entry = std::move(readQueue.front());
        readQueue.pop_front();
        if (auto* marker = std::get_if<std::shared_ptr<const DispatchSpecialPacket>>(&entry)) {
            tlsPacket = std::move(*marker);
            // The flag has to be up before maybeStartTLS runs. It marks just the read half:
            // doReadData and doWriteData continue the handshake once both starting flags are set.
            flags |= kStartingReadTLS;
            maybeStartTLS();
            return;
        }
        currentRead = std::move(std::get<std::unique_ptr<DispatchReadPacket>>(entry));
        // The timer is armed first because doReadData may finish this packet and take up the next
        // one before it returns; arming afterwards could read a null currentRead or time the wrong
        // packet.
        setupReadTimer(currentRead->timeout);
        doReadData();
    } else if ((flags & kDisconnectAfterReads) != 0) {
        // When both kinds of work are to finish first, the side that drains last closes the
        // connection. Here writes are still pending, so maybeDequeueWrite will do it.
        if ((flags & kDisconnectAfterWrites) != 0 && (!writeQueue.empty() || writeSideBusy())) {
            return;
        }
        closeWithError(std::nullopt);
    }
}

// Makes one pass for the current read: takes what the pre-buffer holds, then asks TLS or the
// descriptor for more if the read still wants it, and finally completes the packet, reports
// progress, closes, or waits for the read source. Without a packet, or while paused by a timeout,
// it leaves the read unserved.
void DispatchSocketCore::doReadData() {
    const bool secure = (flags & kSocketSecure) != 0;
    const bool startingTLS = (flags & kStartingReadTLS) != 0;
    if ((!currentRead && !startingTLS) || (flags & kReadsPaused) != 0) {
        if (secure) {
            // Bytes the TLS layer holds raise no event of the descriptor: move them to where
            // the next read looks first.
            flushSSLBuffers();
        }
        if (socketFDBytesAvailable > 0) {
            // Nobody wants the bytes yet: leave them with the system until a read comes.
            suspendReadSource();
        }
        return;
    }
    const std::size_t estimated = secure ? secureBytesEstimate() : socketFDBytesAvailable;
    // With nothing in either place a read could not progress, so wait for the descriptor's next
    // event.
    if (estimated == 0 && preBuffer.availableBytes() == 0) {
        resumeReadSource();
        return;
    }
    // Tested before currentRead is dereferenced, since during the switch to TLS there may be no
    // current packet.
    if (startingTLS) {
        if ((flags & kStartingWriteTLS) != 0) {
            sslContinueSSLHandshake();
        } else {
            // The plain writes queued before the switch are still going out.
            suspendReadSource();
        }
        return;
    }

    DispatchReadPacket& packet = *currentRead;
    bool done = false;
    bool found = false;
    std::optional<SocketError> error;
    // Counts the bytes given to the packet in this pass alone, while packet.bytesDone runs over
    // all passes.
    std::size_t totalThisPass = 0;

    // Hands the packet what the pre-buffer holds for it and decides whether the read is done.
    const auto takeFromPreBuffer = [&] {
        if (preBuffer.availableBytes() == 0) {
            return;
        }
        // A terminator read takes bytes up to the end of its terminator. With the terminator CR LF
        // and "ab", CR, LF, "cd" in the pre-buffer, count is 4 and "cd" stays for the next read.
        const std::size_t count =
            packet.isTermRead() ? packet.readLengthForTermWithPreBuffer(preBuffer, found)
                                : packet.readLengthForNonTermWithHint(preBuffer.availableBytes());
        // Growing may move the vector's storage, so the destination pointer is computed after this
        // call.
        packet.ensureCapacityForAdditionalDataOfLength(count);
        std::memcpy(packet.buffer->data() + packet.startOffset + packet.bytesDone,
                    preBuffer.readBuffer(), count);
        preBuffer.didRead(count);
        packet.bytesDone += count;
        totalThisPass += count;
        if (packet.isFixedLength()) {
            done = packet.bytesDone == packet.readLength;
        } else if (packet.isTermRead()) {
            // The match is tested before the limit, so a terminator that ends exactly at maxLength
            // still completes the read instead of failing it.
            if (found) {
                done = true;
            } else if (packet.maxLength > 0 && packet.bytesDone >= packet.maxLength) {
                error = readMaxedOutError();
            }
        } else if (packet.maxLength > 0 && packet.bytesDone == packet.maxLength) {
            done = true;
        }
    };

    // Older bytes go first: reading the descriptor before the pre-buffer is used up would let this
    // read finish without them or mix up the order.
    takeFromPreBuffer();

    // An end of stream seen in an earlier pass still counts, so the descriptor is not read again
    // and doReadEOF is reached below.
    bool socketEOF = (flags & kReadEOF) != 0;
    bool waiting = !done && !error && !socketEOF && estimated == 0;
    const bool readsAvailable = !packet.isTermRead() && !packet.isFixedLength();
    if (secure && !done && !error && !socketEOF && estimated > 0) {
        // The pre-buffer is empty here, as below. The TLS layer gives at most a record per
        // step, so keep asking while it may hold more and the read wants more.
        std::size_t estimate = estimated;
        while (!done && !error && !socketEOF && !waiting) {
            const std::size_t length = packet.isTermRead()
                                           ? packet.readLengthForTermWithHint(estimate)
                                           : packet.readLengthForNonTermWithHint(estimate);
            // Asking for zero bytes would make no progress and keep the loop turning.
            if (length == 0) {
                waiting = true;
                break;
            }
            preBuffer.ensureCapacityForWrite(length);
            std::size_t got = 0;
            const int status = sslContext->read(preBuffer.writeBuffer(), length, got);
            if (status == tlsstatus::kWouldBlock) {
                waiting = true;
            } else if (status == tlsstatus::kClosedGraceful || status == tlsstatus::kClosedAbort) {
                socketEOF = true;
                // Kept for doReadEOF, which reports a graceful close as a closed connection and an
                // abort as a TLS error.
                sslErrCode = status;
            } else if (status != tlsstatus::kNoError) {
                error = tlsError(status);
            }
            // Tested apart from the status, so bytes that came along with a would-block, close or
            // error status still reach the packet.
            if (got > 0) {
                preBuffer.didWrite(got);
                takeFromPreBuffer();
            }
            // A read for whatever is available is satisfied by the first bytes, so it does not ask
            // for further records.
            if (readsAvailable && totalThisPass > 0) {
                break;
            }
            // The step may have used up bytes of the descriptor or left decrypted ones behind, so
            // the old estimate no longer holds.
            estimate = secureBytesEstimate();
            if (estimate == 0) {
                waiting = true;
            }
        }
    } else if (!done && !error && !socketEOF && estimated > 0) {
        // The pre-buffer is empty here. Bytes go through it so that whatever follows the
        // current read stays there for the next one; the length asked for is what the
        // descriptor reported, capped by the read's own limits.
        const std::size_t length = packet.isTermRead()
                                       ? packet.readLengthForTermWithHint(estimated)
                                       : packet.readLengthForNonTermWithHint(estimated);
        // Must come before writeBuffer() is called, because growing the storage can move it.
        preBuffer.ensureCapacityForWrite(length);
        const ssize_t result = ::read(connectedFD(), preBuffer.writeBuffer(), length);
        if (result < 0) {
            if (wouldBlock(errno)) {
                waiting = true;
            } else {
                error = systemError(errno, "Error in read() function");
            }
            // Zero makes a later pass wait for a fresh report from the read source instead of
            // trusting the old count.
            socketFDBytesAvailable = 0;
        } else if (result == 0) {
            // The length asked for is above zero here, so a result of zero means that the peer has
            // ended its stream.
            socketEOF = true;
            socketFDBytesAvailable = 0;
        } else {
            const auto count = static_cast<std::size_t>(result);
            // A short read means the descriptor has been drained, whatever was reported before.
            // After a full one the rest is still there: with 5000 bytes reported and a fixed read
            // of 1000, 4000 remain for the next read. The min keeps the unsigned count from
            // wrapping.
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

    // A read with neither length nor terminator ends with whatever arrived, even if the descriptor
    // would now block or the stream has ended.
    if (!done && !error && readsAvailable && totalThisPass > 0) {
        done = true;
    }

    // Completion comes before errors and end of stream are handled, so the last bytes are
    // delivered ahead of the close.
    if (done) {
        // This destroys the packet, so the reference to it must not be used from here on.
        completeCurrentRead();
        // Once the stream has ended and the pre-buffer is empty, the next read could get nothing;
        // it is left in the queue for doReadEOF to settle.
        if (!error && (!socketEOF || preBuffer.availableBytes() > 0)) {
            maybeDequeueRead();
        }
    } else if (totalThisPass > 0) {
        const long tag = packet.tag;
        notify([totalThisPass, tag](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
            delegate.didReadPartialDataOfLength(socket, totalThisPass, tag);
        });
    }

    // An error outranks an end of stream, and the read source is resumed only if neither occurred.
    if (error) {
        closeWithError(error);
    } else if (socketEOF) {
        doReadEOF();
    } else if (waiting) {
        resumeReadSource();
    }
}

// Decides what an ended read stream means: a failed handshake, bytes still to be served, a
// half-open connection that goes on writing, or a close. The order of the tests matters, since
// unread bytes must be dealt with before closing.
void DispatchSocketCore::doReadEOF() {
    flags |= kReadEOF;
    if ((flags & kSocketSecure) != 0) {
        flushSSLBuffers();
    }
    // One side waiting for the switch is enough: without further bytes from the peer the handshake
    // cannot finish.
    if ((flags & (kStartingReadTLS | kStartingWriteTLS)) != 0) {
        closeWithError(tlsError(tlsstatus::kClosedAbort));
        return;
    }
    if (currentRead && (flags & kReadsPaused) == 0 && preBuffer.availableBytes() > 0) {
        // The drain above found bytes for the read that is waiting: it takes them first and
        // comes back here for the end of the stream.
        doReadData();
        return;
    }
    // Unread bytes keep the socket open for reads still to come. An ended stream stays readable
    // for the system, so the source is suspended to stop it from firing again and again.
    if ((flags & kReadStreamClosed) != 0 || preBuffer.availableBytes() > 0) {
        suspendReadSource();
        return;
    }
    if ((config & kAllowHalfDuplexConnection) != 0) {
        // The zero timeout asks for the present state without blocking. Writable with neither
        // error nor hangup means that the peer may have shut down just its sending side.
        pollfd entry{connectedFD(), POLLOUT, 0};
        if (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLOUT) != 0 &&
            (entry.revents & (POLLERR | POLLHUP)) == 0) {
            // With this flag set, a later call returns at the test above, so the delegate is not
            // told a second time.
            flags |= kReadStreamClosed;
            notify([](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
                delegate.socketDidCloseReadStream(socket);
            });
            suspendReadSource();
            return;
        }
    }
    // A plain connection leaves sslErrCode at kNoError and so ends with the ordinary closed error,
    // as does a graceful TLS close.
    if (sslErrCode != tlsstatus::kNoError && sslErrCode != tlsstatus::kClosedGraceful) {
        closeWithError(tlsError(sslErrCode));
    } else {
        closeWithError(closedError());
    }
}

// Hands the finished bytes to the delegate and frees the read side. It does not start the next
// read; the caller does that, because an end of stream or an error may have to come first.
void DispatchSocketCore::completeCurrentRead() {
    if (!currentRead) {
        fail("Trying to complete current read when there is no current read.");
    }
    DispatchReadPacket& packet = *currentRead;
    std::vector<std::uint8_t> result;
    if (packet.bufferOwner) {
        // A buffer of the packet's own starts at offset 0, so bytesDone is its whole length and
        // the vector can be moved out without a copy.
        packet.buffer->resize(packet.bytesDone);
        result = std::move(*packet.buffer);
    } else {
        const std::size_t end = packet.startOffset + packet.bytesDone;
        // A caller's buffer is never cut below the length it came with. For one of 10 bytes,
        // offset 8 and 6 bytes read, end is 14: the buffer stays at 14, and bytes 8 to 13 are
        // copied into the result.
        if (packet.buffer->size() > packet.originalBufferLength) {
            packet.buffer->resize(std::max(packet.originalBufferLength, end));
        }
        const auto first = packet.buffer->begin() + static_cast<std::ptrdiff_t>(packet.startOffset);
        result.assign(first, first + static_cast<std::ptrdiff_t>(packet.bytesDone));
    }
    const long tag = packet.tag;
    notify([data = std::move(result), tag](DispatchSocketDelegate& delegate,
                                           DispatchSocket& socket) mutable {
        // The lambda is mutable because moving out of a const capture would silently copy the
        // data.
        delegate.didReadData(socket, std::move(data), tag);
    });
    endCurrentRead();
}

// Drops the timer with the packet, so that one read's deadline does not carry over to the next.
void DispatchSocketCore::endCurrentRead() {
    readTimer.reset();
    currentRead.reset();
}

// A negative timeout means no limit; zero is not special and still arms a timer. The callback
// holds a plain this, so the timer must not outlive the core.
void DispatchSocketCore::setupReadTimer(double timeout) {
    if (timeout < 0) {
        return;
    }
    readTimer = std::make_unique<platform::OneShotTimer>(
        *socketQueue, clock, deadlineAfter(timeout), [this] { doReadTimeout(); });
}

// Pauses reading and asks the delegate for more time. The pause keeps doReadData from completing
// the packet while the question is open.
void DispatchSocketCore::doReadTimeout() {
    flags |= kReadsPaused;
    const long tag = currentRead ? currentRead->tag : 0;
    // The packet's timeout grows with each extension, so this is the total allowed so far: 5
    // seconds extended by 3 is passed as 8 the next time.
    const double elapsed = currentRead ? currentRead->timeout : 0;
    const std::size_t bytesDone = currentRead ? currentRead->bytesDone : 0;
    if (!hasDelegate()) {
        // With no delegate to grant more time, the timeout closes the connection at once.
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
    // The answer arrives later through the queue, and the read may have ended in the meantime.
    if (!currentRead) {
        return;
    }
    if (extension > 0) {
        currentRead->timeout += extension;
        readTimer = std::make_unique<platform::OneShotTimer>(
            *socketQueue, clock, deadlineAfter(extension), [this] { doReadTimeout(); });
        // Must be cleared before doReadData, which would otherwise return at its paused test.
        // Bytes that arrived during the pause are then picked up at once.
        flags &= ~kReadsPaused;
        doReadData();
    } else {
        closeWithError(readTimeoutError());
    }
}

// The counterpart of maybeDequeueRead: one write at a time, and an empty queue triggers the
// disconnect that waited for the writes.
void DispatchSocketCore::maybeDequeueWrite() {
    requireSocketQueue();
    if (writeSideBusy() || (flags & kConnected) == 0) {
        return;
    }
    if (!writeQueue.empty()) {
        WriteQueueEntry entry = std::move(writeQueue.front());
        writeQueue.pop_front();
        if (auto* marker = std::get_if<std::shared_ptr<const DispatchSpecialPacket>>(&entry)) {
            tlsPacket = std::move(*marker);
            flags |= kStartingWriteTLS;
            maybeStartTLS();
            return;
        }
        currentWrite = std::move(std::get<std::unique_ptr<DispatchWritePacket>>(entry));
        // Armed before the first attempt, since doWriteData may complete the packet and start
        // another before it returns.
        setupWriteTimer(currentWrite->timeout);
        doWriteData();
    } else if ((flags & kDisconnectAfterWrites) != 0) {
        // Reads are still pending, so the close is left to maybeDequeueRead.
        if ((flags & kDisconnectAfterReads) != 0 && (!readQueue.empty() || readSideBusy())) {
            return;
        }
        closeWithError(std::nullopt);
    }
}

// Sends as much of the current packet as the socket takes. kSocketCanAcceptBytes records whether a
// write is worth trying; when it is clear, the method just resumes the write source and waits.
void DispatchSocketCore::doWriteData() {
    const bool startingTLS = (flags & kStartingWriteTLS) != 0;
    if ((!currentWrite && !startingTLS) || (flags & kWritesPaused) != 0) {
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
    if (startingTLS) {
        if ((flags & kStartingReadTLS) != 0) {
            sslContinueSSLHandshake();
        } else {
            // The plain reads queued before the switch are still being served.
            suspendWriteSource();
        }
        return;
    }

    DispatchWritePacket& packet = *currentWrite;
    bool waiting = false;
    std::optional<SocketError> error;
    std::size_t written = 0;
    if ((flags & kSocketSecure) != 0) {
        // A piece the TLS layer took last time is pushed out before anything new.
        if (sslWriteCachedLength > 0) {
            // bytesDone does not count a blocked piece, so this retry passes the same bytes with
            // the same length as before.
            const int status =
                sslContext->write(packet.buffer.data() + packet.bytesDone, sslWriteCachedLength);
            if (status == tlsstatus::kNoError) {
                written = sslWriteCachedLength;
                sslWriteCachedLength = 0;
            } else if (status == tlsstatus::kWouldBlock) {
                waiting = true;
            } else {
                error = tlsError(status);
            }
        }
        while (!waiting && !error && packet.bytesDone + written < packet.buffer.size()) {
            // A packet of 70000 bytes goes out in pieces of 32768, 32768 and 4464. If the second
            // one blocks, written is 32768 and the cached length is 32768, so the next call
            // resumes with exactly that piece.
            const std::size_t piece =
                std::min(kMaxSecureWritePiece, packet.buffer.size() - packet.bytesDone - written);
            const int status =
                sslContext->write(packet.buffer.data() + packet.bytesDone + written, piece);
            if (status == tlsstatus::kNoError) {
                written += piece;
            } else if (status == tlsstatus::kWouldBlock) {
                waiting = true;
                sslWriteCachedLength = piece;
            } else {
                error = tlsError(status);
            }
        }
    } else {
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
    }

    if (waiting) {
        // The next attempt then has to wait for the write source instead of blocking again at
        // once.
        flags &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
    }
    if (written > 0) {
        packet.bytesDone += written;
        // On completion kSocketCanAcceptBytes stays set, so the next packet is tried at once. The
        // packet is destroyed by the call below, hence the return before anything else touches it.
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
    // A plain send that took just part of the data lands here. The socket's buffer is treated as
    // full, and the delegate hears how much went out in this pass.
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

// Reports the tag and frees the write side; calling it without a current write is a programming
// error. The caller starts the next write.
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

// As for reads, a negative timeout arms no timer.
void DispatchSocketCore::setupWriteTimer(double timeout) {
    if (timeout < 0) {
        return;
    }
    writeTimer = std::make_unique<platform::OneShotTimer>(
        *socketQueue, clock, deadlineAfter(timeout), [this] { doWriteTimeout(); });
}

// Holds writing back until the delegate has answered. The values are copied now because the packet
// may be gone when the lambda runs.
void DispatchSocketCore::doWriteTimeout() {
    flags |= kWritesPaused;
    const long tag = currentWrite ? currentWrite->tag : 0;
    const double elapsed = currentWrite ? currentWrite->timeout : 0;
    const std::size_t bytesDone = currentWrite ? currentWrite->bytesDone : 0;
    if (!hasDelegate()) {
        doWriteTimeoutWithExtension(0);
        return;
    }
    // The shared pointer keeps the core alive until the answer has come back through the socket
    // queue.
    notify([self = shared_from_this(), tag, elapsed, bytesDone](DispatchSocketDelegate& delegate,
                                                                DispatchSocket& socket) {
        const double extension =
            delegate.shouldTimeoutWriteWithTag(socket, tag, elapsed, bytesDone);
        self->runAsync([self, extension] { self->doWriteTimeoutWithExtension(extension); });
    });
}

// Extends the current write or closes the connection; zero and negative extensions both count as a
// refusal. Bytes already sent stay counted, so writing goes on from bytesDone.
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
