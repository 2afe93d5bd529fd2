/*
 * Puts a thin public face on a shared DispatchSocketCore, which holds the connection's state and
 * does the work. Calls that return an answer run on the core through runSync and wait for it,
 * while reads, writes, TLS and the delayed disconnects are packed up and handed to runAsync.
 * Arguments are checked before that, on the caller's thread, and a read or write that cannot be
 * carried out is dropped without a callback from here. The delegate and owner pointers are the
 * exception: they live in the core's slot under a mutex, so reaching them needs no turn on the
 * core.
 */
#include "support/socket/DispatchSocket.h"

#include "support/socket/DispatchSocketCore.h"

#include <cmath>
#include <limits>
#include <utility>

namespace socketlib {

// A null clock selects the system's dispatch clock. Delegate and owner are set under one lock, so
// code that takes the slot's mutex sees both or neither.
DispatchSocket::DispatchSocket(DispatchSocketDelegate* delegate,
                               std::shared_ptr<platform::SerialQueue> socketQueue,
                               platform::DispatchClock* clock)
    : core_(std::make_shared<DispatchSocketCore>(
          std::move(socketQueue), clock != nullptr ? *clock : platform::systemDispatchClock())) {
    const std::lock_guard lock(core_->slot->mutex);
    core_->slot->delegate = delegate;
    core_->slot->owner = this;
}

// Wraps a core that already exists. Only the owner is set here; the delegate in the slot stays as
// it was.
DispatchSocket::DispatchSocket(AcceptedTag, std::shared_ptr<DispatchSocketCore> core)
    : core_(std::move(core)) {
    const std::lock_guard lock(core_->slot->mutex);
    core_->slot->owner = this;
}

DispatchSocket::~DispatchSocket() {
    // Nothing reaches the delegate any more, not even the close below.
    {
        // The inner scope gives the mutex back before runSync, so the destructor does not wait for
        // the core while holding a lock that work there may need.
        const std::lock_guard lock(core_->slot->mutex);
        core_->slot->delegate = nullptr;
        core_->slot->owner = nullptr;
    }
    // Waits for the close, so it has run before this object's members go away. Unlike disconnect
    // it does not look at kStarted first.
    core_->runSync([core = core_.get()] { core->closeWithError(std::nullopt); });
}

DispatchSocketDelegate* DispatchSocket::delegate() const {
    const std::lock_guard lock(core_->slot->mutex);
    return core_->slot->delegate;
}

void DispatchSocket::setDelegate(DispatchSocketDelegate* delegate) {
    const std::lock_guard lock(core_->slot->mutex);
    core_->slot->delegate = delegate;
}

// The shorter overloads only fill in an interface and a timeout; the longest one alone goes to the
// core.
bool DispatchSocket::connectToHost(const std::string& host, std::uint16_t port,
                                   SocketError* error) {
    return connectToHost(host, port, std::string(), -1, error);
}

bool DispatchSocket::connectToHost(const std::string& host, std::uint16_t port, double timeout,
                                   SocketError* error) {
    return connectToHost(host, port, std::string(), timeout, error);
}

bool DispatchSocket::connectToHost(const std::string& host, std::uint16_t port,
                                   const std::string& interfaceDescription, double timeout,
                                   SocketError* error) {
    // The block may capture locals and the caller's error pointer by reference because runSync
    // does not return before it has run.
    bool result = false;
    core_->runSync(
        [&] { result = core_->connectToHost(host, port, interfaceDescription, timeout, error); });
    return result;
}

bool DispatchSocket::connectToAddress(const SocketAddress& address, SocketError* error) {
    return connectToAddress(address, std::string(), -1, error);
}

bool DispatchSocket::connectToAddress(const SocketAddress& address, double timeout,
                                      SocketError* error) {
    return connectToAddress(address, std::string(), timeout, error);
}

// Works as the longest connectToHost does, with an address in place of host and port.
bool DispatchSocket::connectToAddress(const SocketAddress& address,
                                      const std::string& interfaceDescription, double timeout,
                                      SocketError* error) {
    bool result = false;
    core_->runSync(
        [&] { result = core_->connectToAddress(address, interfaceDescription, timeout, error); });
    return result;
}

bool DispatchSocket::acceptOnPort(std::uint16_t port, SocketError* error) {
    return acceptOnInterface(std::string(), port, error);
}

bool DispatchSocket::acceptOnInterface(const std::string& interfaceDescription, std::uint16_t port,
                                       SocketError* error) {
    bool result = false;
    core_->runSync([&] { result = core_->acceptOnInterface(interfaceDescription, port, error); });
    return result;
}

// Closes at once and waits for it, whatever is still queued. kStarted is tested inside the block,
// so the state cannot change between the test and the close.
void DispatchSocket::disconnect() {
    core_->runSync([core = core_.get()] {
        if ((core->flags & kStarted) != 0) {
            core->closeWithError(std::nullopt);
        }
    });
}

namespace {

// Shared by the three delayed disconnects: it forbids further reads and writes, notes what to wait
// for and lets maybeClose decide. A socket that was not started is left alone.
void disconnectAfter(const std::shared_ptr<DispatchSocketCore>& core, std::uint32_t which) {
    core->runAsync([core = core.get(), which] {
        if ((core->flags & kStarted) != 0) {
            // The bits add up over calls: disconnectAfterReading followed by
            // disconnectAfterWriting waits for both, just as the combined call does.
            core->flags |= kForbidReadsWrites | which;
            // Asked right away, since there may be nothing pending whose end would lead to the
            // close later.
            core->maybeClose();
        }
    });
}

} // namespace

void DispatchSocket::disconnectAfterReading() {
    disconnectAfter(core_, kDisconnectAfterReads);
}

void DispatchSocket::disconnectAfterWriting() {
    disconnectAfter(core_, kDisconnectAfterWrites);
}

void DispatchSocket::disconnectAfterReadingAndWriting() {
    disconnectAfter(core_, kDisconnectAfterReads | kDisconnectAfterWrites);
}

void DispatchSocket::readData(double timeout, long tag) {
    readData(timeout, nullptr, 0, 0, tag);
}

void DispatchSocket::readData(double timeout, const Buffer& buffer, std::size_t offset, long tag) {
    readData(timeout, buffer, offset, 0, tag);
}

// The three kinds of read share one packet type and differ in its length and terminator. This one
// passes 0 and an empty terminator, readDataToLength a length, readDataToData a terminator.
void DispatchSocket::readData(double timeout, const Buffer& buffer, std::size_t offset,
                              std::size_t maxLength, long tag) {
    // An offset equal to the size is allowed and means the end of the buffer: with 10 bytes, 10
    // passes and 11 is dropped. Without a buffer only 0 passes.
    if (offset > (buffer ? buffer->size() : 0)) {
        return;
    }
    auto packet = std::make_unique<DispatchReadPacket>(buffer, offset, maxLength, timeout, 0,
                                                       std::vector<std::uint8_t>(), tag);
    // A captured unique_ptr would make the block move-only; a shared_ptr keeps it copyable. The
    // packet is moved out when the block runs, so the block is good for one run only.
    core_->runAsync([core = core_.get(), packet = std::shared_ptr(std::move(packet))]() mutable {
        core->queueRead(std::make_unique<DispatchReadPacket>(std::move(*packet)));
    });
}

void DispatchSocket::readDataToLength(std::size_t length, double timeout, long tag) {
    readDataToLength(length, timeout, nullptr, 0, tag);
}

void DispatchSocket::readDataToLength(std::size_t length, double timeout, const Buffer& buffer,
                                      std::size_t offset, long tag) {
    // A length of 0 must not get through, as its packet would be the same as that of a plain
    // readData without a limit.
    if (length == 0 || offset > (buffer ? buffer->size() : 0)) {
        return;
    }
    auto packet = std::make_shared<DispatchReadPacket>(buffer, offset, 0, timeout, length,
                                                       std::vector<std::uint8_t>(), tag);
    core_->runAsync([core = core_.get(), packet] {
        core->queueRead(std::make_unique<DispatchReadPacket>(std::move(*packet)));
    });
}

void DispatchSocket::readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                                    long tag) {
    readDataToData(terminator, timeout, nullptr, 0, 0, tag);
}

void DispatchSocket::readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                                    std::size_t maxLength, long tag) {
    readDataToData(terminator, timeout, nullptr, 0, maxLength, tag);
}

void DispatchSocket::readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                                    const Buffer& buffer, std::size_t offset, long tag) {
    readDataToData(terminator, timeout, buffer, offset, 0, tag);
}

void DispatchSocket::readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                                    const Buffer& buffer, std::size_t offset, std::size_t maxLength,
                                    long tag) {
    // An empty terminator would likewise turn this into a plain read. A limit shorter than the
    // terminator could never be met: with CRLF a maxLength of 1 is dropped and 2 is accepted,
    // while 0 skips this test.
    if (terminator.empty() || offset > (buffer ? buffer->size() : 0) ||
        (maxLength > 0 && maxLength < terminator.size())) {
        return;
    }
    auto packet = std::make_shared<DispatchReadPacket>(buffer, offset, maxLength, timeout, 0,
                                                       terminator, tag);
    core_->runAsync([core = core_.get(), packet] {
        core->queueRead(std::make_unique<DispatchReadPacket>(std::move(*packet)));
    });
}

void DispatchSocket::writeData(std::vector<std::uint8_t> data, double timeout, long tag) {
    // Besides having nothing to send, an empty packet would make progressOfWrite divide zero by
    // zero.
    if (data.empty()) {
        return;
    }
    auto packet = std::make_shared<DispatchWritePacket>(std::move(data), timeout, tag);
    core_->runAsync([core = core_.get(), packet] {
        core->queueWrite(std::make_unique<DispatchWritePacket>(std::move(*packet)));
    });
}

void DispatchSocket::startTLS(TLSSettings settings) {
    auto packet =
        std::make_shared<const DispatchSpecialPacket>(DispatchSpecialPacket{std::move(settings)});
    // The block is mutable so that it can move its reference into the core; in a const block
    // std::move would quietly make a copy.
    core_->runAsync([core = core_.get(), packet = std::move(packet)]() mutable {
        core->startTLS(std::move(packet));
    });
}

// Returns NaN when no read is current, with tag and counts 0. NaN is not equal even to itself, so
// callers have to test for it with std::isnan. The values are gathered in one block, so they
// belong to the same packet and moment, and each output pointer may be null.
float DispatchSocket::progressOfRead(long* tag, std::size_t* bytesDone, std::size_t* total) const {
    float result = std::numeric_limits<float>::quiet_NaN();
    long t = 0;
    std::size_t done = 0;
    std::size_t all = 0;
    core_->runSync([&] {
        if (const auto& packet = core_->currentRead) {
            t = packet->tag;
            done = packet->bytesDone;
            all = packet->readLength;
            // 25 of 100 bytes give 0.25. A read without a fixed length has no total to divide by,
            // so it reports 1.0 with a total of 0, however much has arrived.
            result = all > 0 ? static_cast<float>(done) / static_cast<float>(all) : 1.0F;
        }
    });
    if (tag != nullptr) {
        *tag = t;
    }
    if (bytesDone != nullptr) {
        *bytesDone = done;
    }
    if (total != nullptr) {
        *total = all;
    }
    return result;
}

// Follows progressOfRead, NaN included, but the total is the size of the packet's data and is
// known for each write.
float DispatchSocket::progressOfWrite(long* tag, std::size_t* bytesDone, std::size_t* total) const {
    float result = std::numeric_limits<float>::quiet_NaN();
    long t = 0;
    std::size_t done = 0;
    std::size_t all = 0;
    core_->runSync([&] {
        if (const auto& packet = core_->currentWrite) {
            t = packet->tag;
            done = packet->bytesDone;
            all = packet->buffer.size();
            // Needs no test for zero, because writeData turns empty data away.
            result = static_cast<float>(done) / static_cast<float>(all);
        }
    });
    if (tag != nullptr) {
        *tag = t;
    }
    if (bytesDone != nullptr) {
        *bytesDone = done;
    }
    if (total != nullptr) {
        *total = all;
    }
    return result;
}

namespace {

bool configBit(const std::shared_ptr<DispatchSocketCore>& core, std::uint16_t bit) {
    bool set = false;
    core->runSync([&] { set = (core->config & bit) != 0; });
    return set;
}

// Changing a bit reads and writes the whole config word, so it is done on the core, where two
// setters cannot lose each other's bits.
void setConfigBit(const std::shared_ptr<DispatchSocketCore>& core, std::uint16_t bit, bool on) {
    core->runAsyncOrInline([core = core.get(), bit, on] {
        if (on) {
            core->config |= bit;
        } else {
            // ~ works on an int, so the cast brings the mask back to 16 bits: for bit 4 it is
            // 0xFFFB, which clears that bit and keeps the rest.
            core->config &= static_cast<std::uint16_t>(~bit);
        }
    });
}

} // namespace

// The four settings from here on are stored as their opposites, hence the negation in each getter
// and setter. With those bits clear, IPv4 and IPv6 are both enabled, IPv4 is preferred and a
// closed read stream disconnects.
bool DispatchSocket::isIPv4Enabled() const {
    return !configBit(core_, kIPv4Disabled);
}

void DispatchSocket::setIPv4Enabled(bool enabled) {
    setConfigBit(core_, kIPv4Disabled, !enabled);
}

bool DispatchSocket::isIPv6Enabled() const {
    return !configBit(core_, kIPv6Disabled);
}

void DispatchSocket::setIPv6Enabled(bool enabled) {
    setConfigBit(core_, kIPv6Disabled, !enabled);
}

bool DispatchSocket::isIPv4PreferredOverIPv6() const {
    return !configBit(core_, kPreferIPv6);
}

// Passing false does not mean no preference: it sets kPreferIPv6.
void DispatchSocket::setPreferIPv4OverIPv6(bool prefer) {
    setConfigBit(core_, kPreferIPv6, !prefer);
}

bool DispatchSocket::autoDisconnectOnClosedReadStream() const {
    return !configBit(core_, kAllowHalfDuplexConnection);
}

// Turning this off sets kAllowHalfDuplexConnection.
void DispatchSocket::setAutoDisconnectOnClosedReadStream(bool autoDisconnect) {
    setConfigBit(core_, kAllowHalfDuplexConnection, !autoDisconnect);
}

// Hands the block straight to the queue's sync instead of going through the core's runSync as the
// other waiting calls do.
void DispatchSocket::performBlock(const std::function<void()>& block) {
    core_->socketQueue->sync(block);
}

// The copy is made on the core, so the caller gets a reference of its own that a later setUserData
// cannot take away.
std::shared_ptr<void> DispatchSocket::userData() const {
    std::shared_ptr<void> result;
    core_->runSync([&] { result = core_->userData; });
    return result;
}

// The old data's reference is dropped where the block runs, so if it was the last one, its
// destructor runs there and not in the caller.
void DispatchSocket::setUserData(std::shared_ptr<void> userData) {
    core_->runAsyncOrInline(
        [core = core_.get(), data = std::move(userData)] { core->userData = data; });
}

// Like the three after it, built once on first use and kept until the program ends, so the
// reference may be held. All four can serve as terminators for readDataToData.
const std::vector<std::uint8_t>& DispatchSocket::CRLFData() {
    static const std::vector<std::uint8_t> data{0x0D, 0x0A};
    return data;
}

const std::vector<std::uint8_t>& DispatchSocket::CRData() {
    static const std::vector<std::uint8_t> data{0x0D};
    return data;
}

const std::vector<std::uint8_t>& DispatchSocket::LFData() {
    static const std::vector<std::uint8_t> data{0x0A};
    return data;
}

// One byte of value zero, not an empty vector, so readDataToData accepts it.
const std::vector<std::uint8_t>& DispatchSocket::ZeroData() {
    static const std::vector<std::uint8_t> data{0x00};
    return data;
}

} // namespace socketlib
