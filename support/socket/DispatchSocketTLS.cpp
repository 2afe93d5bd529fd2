/*
 * Moves a connected socket from plain to encrypted traffic and carries the engine's encrypted
 * bytes to and from the descriptor. startTLS queues one packet on both sides; once both have
 * reached it, sslStartTLS builds the engine and sslContinueSSLHandshake drives it until the socket
 * is secure or closed. The engine calls back into sslReadWithBuffer and sslWriteWithBuffer for its
 * input and output. Encrypted bytes wait in sslPreBuffer and decrypted ones in preBuffer, so the
 * two must not be mixed up.
 */
#include "support/socket/DispatchSocketCore.h"

#include "support/socket/SocketFailure.h"
#include "support/socket/TLSStatus.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace socketlib {

namespace {

using namespace tlsstatus;

// A client checks the server's certificate against the host it connected to unless the
// settings name a peer: without a name, a valid certificate of any host would pass.
TLSSettings withDefaultPeerName(const TLSSettings& settings, const std::string& host) {
    const auto isServer = settings.find(kCFStreamSSLIsServer);
    // A server keeps its settings as they are, and so does a client with no known host. The get_if
    // test guards std::get, which would throw on a value that is not a bool.
    if (host.empty() || (isServer != settings.end() && std::get_if<bool>(&isServer->second) &&
                         std::get<bool>(isServer->second))) {
        return settings;
    }
    const auto named = settings.find(kCFStreamSSLPeerName);
    if (named != settings.end()) {
        // An empty name, or a value that is not a string, counts as no name, so the host replaces
        // it below.
        const auto* text = std::get_if<std::string>(&named->second);
        if (text != nullptr && !text->empty()) {
            return settings;
        }
    }
    TLSSettings completed = settings;
    completed[kCFStreamSSLPeerName] = host;
    return completed;
}

} // namespace

// The same packet goes into both queues, so reads and writes queued earlier come before the
// switch. A call before kStarted is set, or with a switch already queued, returns without effect.
void DispatchSocketCore::startTLS(std::shared_ptr<const DispatchSpecialPacket> packet) {
    requireSocketQueue();
    if ((flags & kStarted) == 0 || (flags & (kQueuedTLS | kForbidReadsWrites)) != 0) {
        return;
    }
    // Copied first and moved second: the other way round, one queue would get a null packet.
    readQueue.emplace_back(packet);
    writeQueue.emplace_back(std::move(packet));
    flags |= kQueuedTLS;
    maybeDequeueRead();
    maybeDequeueWrite();
}

void DispatchSocketCore::maybeStartTLS() {
    // Only once both sides have served everything queued before the switch.
    if ((flags & kStartingReadTLS) != 0 && (flags & kStartingWriteTLS) != 0) {
        sslStartTLS();
    }
}

void DispatchSocketCore::sslStartTLS() {
    requireSocketQueue();
    std::string failure;
    sslContext =
        TLSEngine::create(withDefaultPeerName(tlsPacket->tlsSettings, connectHost), *this, failure);
    if (!sslContext) {
        closeWithError(socketError(DispatchSocketErrorCode::Other, failure));
        return;
    }
    // Whatever already arrived past the plain reads is the peer's first TLS records.
    sslPreBuffer = DispatchSocketPreBuffer(4096);
    // Example: with 120 bytes waiting, all 120 move to sslPreBuffer and preBuffer ends empty,
    // ready for decrypted data. Left behind, they would be missing from the handshake.
    const std::size_t waiting = preBuffer.availableBytes();
    if (waiting > 0) {
        sslPreBuffer.ensureCapacityForWrite(waiting);
        std::memcpy(sslPreBuffer.writeBuffer(), preBuffer.readBuffer(), waiting);
        sslPreBuffer.didWrite(waiting);
        preBuffer.didRead(waiting);
    }
    sslErrCode = kNoError;
    sslContinueSSLHandshake();
}

void DispatchSocketCore::sslContinueSSLHandshake() {
    const int status = sslContext->handshake();
    if (status == kNoError) {
        flags &= ~(kStartingReadTLS | kStartingWriteTLS);
        flags |= kSocketSecure;
        notify([](DispatchSocketDelegate& delegate, DispatchSocket& socket) {
            delegate.socketDidSecure(socket);
        });
        // The two markers end here, without callbacks.
        tlsPacket.reset();
        maybeDequeueRead();
        maybeDequeueWrite();
    } else if (status == kWouldBlock) {
        // Wait for the event the handshake needs. The other source must not keep firing
        // meanwhile: a writable descriptor (or unread bytes) would wake this step without end.
        if (sslContext->wantsRead()) {
            resumeReadSource();
            if ((flags & kSocketCanAcceptBytes) != 0) {
                suspendWriteSource();
            }
        } else if (socketFDBytesAvailable > 0) {
            suspendReadSource();
        }
    } else {
        closeWithError(tlsError(status));
    }
}

// An estimate for sizing buffers, not an exact count: encrypted bytes count in full although
// record headers yield no plain text. With 1000 bytes on the descriptor, 200 in sslPreBuffer and
// 50 already decrypted, it gives 1250.
std::size_t DispatchSocketCore::secureBytesEstimate() const {
    return socketFDBytesAvailable + sslPreBuffer.availableBytes() +
           (sslContext ? sslContext->bufferedPlainBytes() : 0);
}

void DispatchSocketCore::flushSSLBuffers() {
    if ((flags & kSocketSecure) == 0) {
        fail("Cannot flush ssl buffers on non-secure socket");
    }
    if (preBuffer.availableBytes() > 0) {
        return;
    }
    // Example: for an estimate of 1250 the engine may deliver 1200 bytes and then report
    // kWouldBlock. The 1200 are recorded before the status is looked at, so they are kept, and the
    // status ends the loop even though an incomplete record may keep the estimate above zero.
    for (std::size_t estimate = secureBytesEstimate(); estimate > 0;
         estimate = secureBytesEstimate()) {
        preBuffer.ensureCapacityForWrite(estimate);
        std::size_t got = 0;
        const int status = sslContext->read(preBuffer.writeBuffer(), estimate, got);
        preBuffer.didWrite(got);
        if (status != kNoError) {
            break;
        }
    }
}

// On entry length is the number of bytes wanted, on return the number delivered. Bytes in
// sslPreBuffer arrived earlier than those on the descriptor, so they go out first.
int DispatchSocketCore::sslReadWithBuffer(std::uint8_t* buffer, std::size_t& length) {
    const std::size_t wanted = length;
    length = 0;
    if (socketFDBytesAvailable == 0 && sslPreBuffer.availableBytes() == 0) {
        resumeReadSource();
        return kWouldBlock;
    }

    std::size_t total = std::min(sslPreBuffer.availableBytes(), wanted);
    if (total > 0) {
        std::memcpy(buffer, sslPreBuffer.readBuffer(), total);
        sslPreBuffer.didRead(total);
    }
    if (total == wanted) {
        length = total;
        return kNoError;
    }

    bool aborted = false;
    if (socketFDBytesAvailable > 0) {
        const std::size_t stillWanted = wanted - total;
        ssize_t result = 0;
        if (socketFDBytesAvailable > stillWanted) {
            // Take all the descriptor reported, so that one read empties it; the rest waits in
            // the TLS pre-buffer.
            sslPreBuffer.ensureCapacityForWrite(socketFDBytesAvailable);
            // The pre-buffer was drained above, so its read position is at these new bytes.
            // Example: 5 bytes wanted and 100 reported reads up to 100, hands over 5 and keeps 95
            // for later calls.
            result = ::read(connectedFD(), sslPreBuffer.writeBuffer(), socketFDBytesAvailable);
            if (result > 0) {
                sslPreBuffer.didWrite(static_cast<std::size_t>(result));
                const std::size_t taken = std::min(static_cast<std::size_t>(result), stillWanted);
                std::memcpy(buffer + total, sslPreBuffer.readBuffer(), taken);
                sslPreBuffer.didRead(taken);
                total += taken;
            }
        } else {
            result = ::read(connectedFD(), buffer + total, stillWanted);
            if (result > 0) {
                total += static_cast<std::size_t>(result);
            }
        }
        if (result < 0) {
            aborted = !wouldBlock(errno);
            socketFDBytesAvailable = 0;
        } else if (result == 0) {
            aborted = true;
            socketFDBytesAvailable = 0;
        } else {
            // The direct read may return more than was reported, for instance 4 bytes when 3 were
            // known. The minimum keeps the unsigned count from wrapping below zero.
            socketFDBytesAvailable -=
                std::min(static_cast<std::size_t>(result), socketFDBytesAvailable);
        }
    }

    // Set before the status is chosen, so bytes read ahead of a failure still reach the caller.
    length = total;
    if (total == wanted) {
        return kNoError;
    }
    if (aborted) {
        return kClosedAbort;
    }
    // The caller waits for the descriptor now: make sure it is watched.
    resumeReadSource();
    return kWouldBlock;
}

int DispatchSocketCore::sslWriteWithBuffer(const std::uint8_t* buffer, std::size_t& length) {
    const std::size_t offered = length;
    length = 0;
    if ((flags & kSocketCanAcceptBytes) == 0) {
        resumeWriteSource();
        return kWouldBlock;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could
    // end the process.
    const ssize_t result = ::send(connectedFD(), buffer, offered, MSG_NOSIGNAL);
    if (result < 0 && !wouldBlock(errno)) {
        flags &= ~kSocketCanAcceptBytes;
        return kClosedAbort;
    }
    if (result > 0) {
        // A partial send reports both progress and kWouldBlock: with 300 of 500 bytes taken,
        // length is 300 and the write event is awaited for the rest.
        length = static_cast<std::size_t>(result);
        if (length == offered) {
            return kNoError;
        }
    }
    // The descriptor is full: the write event says when it takes more.
    flags &= ~kSocketCanAcceptBytes;
    resumeWriteSource();
    return kWouldBlock;
}

} // namespace socketlib
