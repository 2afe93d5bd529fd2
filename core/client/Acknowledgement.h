#pragma once

#include <cstdint>
#include <functional>

class HistoryPort;
class IncomingMessageSet;

namespace fwk {
class VexilonPacket;
} // namespace fwk

// The acknowledgement of received packets: the count last sent as "PS", where the threshold
// of unacknowledged packets counts from, and the stamping of "PS" on the packets that carry it
// (ping, BYE, the resuming AUTH). Its collaborators come in by reference: the history port
// that says whether what was received lasts, the messages in parts that hold the count below
// their first part, and the connection's count of packets read in the session. Main thread
// only.
class Acknowledgement final {
public:
    Acknowledgement(HistoryPort& history, const IncomingMessageSet& parts, std::uint32_t& received);
    Acknowledgement(const Acknowledgement&) = delete;
    Acknowledgement& operator=(const Acknowledgement&) = delete;

    // Stamps "PS" on a packet about to leave and returns it: the packets received so far,
    // less those whose messages could still be lost. It first has the history make its
    // messages last; while one lasts nowhere, the count stays where the last acknowledgement
    // left it; while a message in parts waits for its later parts, it stays below the
    // message's first part. Never below the last count sent.
    std::uint32_t Stamp(fwk::VexilonPacket& packet);
    // The resuming AUTH: stamped as above, and the count of packets received goes on from the
    // stamp, since the server sends again everything after it under the numbers it had.
    std::uint32_t StampResume(fwk::VexilonPacket& packet);

    // More than `threshold` packets came since the last acknowledgement was made (whatever
    // it could cover, so that a count held back does not send a ping with every packet).
    [[nodiscard]] bool Overdue(std::uint32_t threshold) const;

    [[nodiscard]] std::uint32_t Sent() const { return sent_; }
    // A count read back from a saved client state.
    void Restore(std::uint32_t sent) {
        sent_ = sent;
        checkedAt_ = sent;
    }
    // The session ended: everything starts from 0.
    void Reset() { Restore(0); }

    // For tests: told the count of every acknowledgement as it is stamped. Empty to stop.
    static void SetObserver(std::function<void(std::uint32_t)> observer) {
        observer_ = std::move(observer);
    }

private:
    HistoryPort& history_;
    const IncomingMessageSet& parts_;
    std::uint32_t& received_;
    std::uint32_t sent_ = 0;
    std::uint32_t checkedAt_ = 0;
    static inline std::function<void(std::uint32_t)> observer_;
};
