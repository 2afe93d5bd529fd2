#pragma once

#include "core/libcommon/VexilonObject.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class HistoryPort;
class IncomingMessageSet;

// The acknowledgement of received packets: the count last sent as "PS", where the threshold
// of unacknowledged packets counts from, and the packets that carry "PS" (ping, BYE, the
// resuming AUTH), which leave only once the history has made lasting what they cover. Its
// collaborators come in by reference: the history port, the messages in parts that hold the
// count below their first part, the connection's count of packets read in the session, and
// the writer that puts a packet on the link.
//
// Every packet of the client goes out through here, so that none overtakes a packet carrying
// "PS" that waits for the history's sync: they wait behind it, in order. The main thread
// never waits for the disk, but for the "BYE" of a sign-out (SendStampedNow). Main thread only.
class Acknowledgement final {
public:
    using Write = std::function<bool(fwk::VexilonPacket& packet)>;

    Acknowledgement(HistoryPort& history, const IncomingMessageSet& parts, std::uint32_t& received,
                    Write write);
    Acknowledgement(const Acknowledgement&) = delete;
    Acknowledgement& operator=(const Acknowledgement&) = delete;

    // A packet that carries "PS": it covers the packets received so far, less those whose
    // messages could still be lost. The history is asked to make lasting what it holds; when
    // it answers, "PS" is stamped (while a message lasts nowhere, the count stays where the
    // last acknowledgement left it; while a message in parts waits for its later parts, it
    // stays below the message's first part; never below the last count sent) and the packet
    // leaves, followed by what waited behind it. resume: the resuming AUTH, after which the
    // count of packets received goes on from the stamp, since the server sends again
    // everything after it under the numbers it had.
    void SendStamped(fwk::VexilonPacket packet, bool resume = false);
    // The same, waiting for the history: the sign-out's "BYE", which must not leave ahead of
    // packets that wait nor without a sound count. What waits leaves first.
    bool SendStampedNow(fwk::VexilonPacket& packet);
    // Any other packet: at once, or behind the packets that wait.
    bool Send(fwk::VexilonPacket& packet);
    // The link closed: what waits was for it and goes.
    void DropWaiting();
    [[nodiscard]] bool Waiting() const { return !waiting_.empty(); }

    // More than `threshold` packets came since the last acknowledgement was asked for
    // (whatever it could cover, so that a count held back does not send a ping with every
    // packet).
    [[nodiscard]] bool Overdue(std::uint32_t threshold) const;

    [[nodiscard]] std::uint32_t Sent() const { return sent_; }
    // A count read back from a saved client state.
    void Restore(std::uint32_t sent) {
        sent_ = sent;
        checkedAt_ = sent;
    }
    // The session ended: everything starts from 0, and what waits goes.
    void Reset() {
        DropWaiting();
        Restore(0);
    }

    // For tests: told the count of every acknowledgement as it is stamped. Empty to stop.
    static void SetObserver(std::function<void(std::uint32_t)> observer) {
        observer_ = std::move(observer);
    }

private:
    struct Held {
        fwk::VexilonPacket packet;
        // 0 for a packet without "PS"; else its number, for the history's answer.
        std::uint64_t request = 0;
        bool resume = false;
        bool answered = false;
        bool lasting = false;
        // The count it may cover at most: the packets received when it was asked for, below
        // the first part of any message in parts held then.
        std::uint32_t covered = 0;
    };
    // Asks for the count a packet may cover, now.
    [[nodiscard]] std::uint32_t Coverable();
    void Answered(std::uint64_t request, bool lasting);
    // Sends the packets at the front that may leave.
    void Drain();
    void Stamp(Held& waiting);

    HistoryPort& history_;
    const IncomingMessageSet& parts_;
    std::uint32_t& received_;
    Write write_;
    std::uint32_t sent_ = 0;
    std::uint32_t checkedAt_ = 0;
    std::uint64_t nextRequest_ = 0;
    std::deque<Held> waiting_;
    bool draining_ = false;
    // Dropped with the object: answers that come after it are ignored.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    static inline std::function<void(std::uint32_t)> observer_;
};
