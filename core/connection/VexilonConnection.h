#pragma once

#include "core/connection/ChunkReassembler.h"
#include "core/connection/ConnectionEx.h"
#include "core/connection/PacketWriter.h"
#include "core/libcommon/Salsa20.h"
#include "core/libcommon/VexilonObject.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vexilon {

// The chat connection's framing: reads the byte stream one packet at a time (command line,
// header lines, empty line, "content-length" body bytes), joins chunked packets and hands
// each complete packet to OnPacket; writes packets in chunks. A peer that breaks the
// framing limits (a bad "content-length", an endless line, too many header lines) is
// disconnected with a logged reason. Main thread only.
//
// The reader works on views of the received bytes: each line is found and taken apart in
// one pass and stored straight into the packet being read, whose storage serves packet after
// packet; only body bytes are copied, once, from the socket's bytes into the packet.
class VexilonConnection : public fwk::ConnectionEx {
public:
    // Ids of continuation chunks come from the client-wide message id counter.
    VexilonConnection();
    // For tests: continuation ids from the given source.
    explicit VexilonConnection(PacketWriter::MessageIdSource nextMessageId);

    // The result of the flush: false when not connected (the text then waits in the output
    // buffer until the close discards it). The packet holds its last chunk afterwards.
    virtual bool SendPacket(fwk::VexilonPacket& packet, Salsa20Context* cipher);
    static void EncryptBody(fwk::VexilonPacket& packet, Salsa20Context* cipher) {
        vexilon::EncryptBody(packet, cipher);
    }

    // Packets (every chunk counts) read in this server session; the client acknowledges
    // it and sets it back to 0 when a session ends.
    std::uint32_t packetsReceived = 0;

    void OnConnected() override;
    void OnClosed() override;
    void OnDataReceived() override;
    // Final: the reader takes the length from the head's lines without calling it.
    bool OnHeadersComplete() final;
    bool OnHeader(const std::string& name, const std::string& value) override;

    // While a body arrives: bytes so far and "content-length".
    virtual void OnPacketProgress(std::int64_t received, std::int64_t total);
    virtual bool OnPacket(fwk::VexilonPacket& packet);

    [[nodiscard]] const ChunkReassembler& Reassembler() const { return partial_; }

    // What the client keeps in step with the stream (the history writes of the messages that
    // a receive delivers): opened before the packets of one receive are handled, closed after
    // them, and committed before any packet is sent, so that nothing is acknowledged before it
    // is stored (or, where the disk refuses it, kept for a later write). Any of the three may
    // be null.
    struct ReceiveBatch {
        std::function<void()> open;
        std::function<void()> close;
        std::function<void()> commit;
    };
    void SetReceiveBatch(ReceiveBatch batch) { batch_ = std::move(batch); }

    // How long one turn of the main loop may spend handling received packets: past it, the
    // rest waits for the next turn (posted to the main queue), so that a large receive does
    // not hold the loop for its whole length. 0 (the default): every receive at once.
    void SetTurnBudget(std::chrono::nanoseconds budget) { turnBudget_ = budget; }

protected:
    enum ReadState : std::uint32_t {
        kReadingCommand = 0,
        kReadingHeaders = 1,
        kReadingBody = 2,
        kPacketComplete = 3,
    };
    std::uint32_t readState = kReadingCommand;

private:
    void ReadAvailable();
    // The command line (when the packet has not started) and the header lines up to the
    // empty line; false when more bytes are needed or the peer failed.
    bool ReadHead();
    void StartPacket(std::string_view commandLine);
    bool StoreHeader(std::string_view name, std::string_view value);
    // The body that the head announced: its state, or a failure for a bad length.
    bool TakeBodyLength(std::int32_t length);
    // Out of line: it builds the logged text.
    [[gnu::noinline]] void RefuseBodyLength();
    bool ReadBody();
    // body: a body still in the received bytes, consumed here once it is taken; null when
    // the body is in the packet.
    void HandlePacket(const std::string_view* body);
    // Closes the connection over broken framing; nothing more is read from it.
    void Fail(const char* reason);
    // Whether this turn has spent its budget (checked after a packet was handled).
    [[nodiscard]] bool TurnSpent() const {
        return turnBudget_.count() != 0 &&
               std::chrono::steady_clock::now() - turnStart_ >= turnBudget_;
    }
    // The received bytes left are read in a later turn.
    void ReadRestLater();

    fwk::VexilonPacket current_;
    ChunkReassembler partial_;
    PacketWriter writer_;
    ReceiveBatch batch_;
    // While the head is read: its last "content-length", 0 without one.
    std::int32_t bodyLength_ = 0;
    std::size_t headerBytes_ = 0;
    std::size_t headerLines_ = 0;
    bool failed_ = false;
    // Within OnDataReceived: a receive meanwhile only adds its bytes.
    bool reading_ = false;
    std::chrono::nanoseconds turnBudget_{0};
    std::chrono::steady_clock::time_point turnStart_;
    bool restPosted_ = false;
    // Dropped with the connection: a later turn posted before finds nothing to read.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vexilon
