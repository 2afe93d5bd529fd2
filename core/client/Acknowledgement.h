#pragma once

#include "core/libcommon/Time.h"
#include "core/libcommon/Timer.h"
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
// Every packet of the client goes out through here. Only a later "PS" waits behind a held one
// (a count may not overtake the count before it); any other packet leaves at once, so that a
// slow disk holds neither the answers to the server's pings nor the user's messages. Only the
// resuming AUTH, which must be the link's first packet, keeps everything behind it. A sync that
// does not answer within a bound lets its packet go with the count already acknowledged, and
// says so in "messages.sync.state"; so does a history whose syncs keep failing. The main
// thread never waits for the disk, but at the quit (SendStampedNow). Main thread only.
class Acknowledgement final {
public:
    using Write = std::function<bool(fwk::VexilonPacket& packet)>;

    // How long a packet carrying "PS" waits for the history's sync before it leaves with the
    // count acknowledged already: well inside the server's patience with a silent client.
    static constexpr int kSyncWaitMs = 10000;
    // Failed syncs in a row after which the user is told that the history cannot be kept.
    static constexpr int kFailuresShown = 3;
    // The values of "messages.sync.state".
    static constexpr int kSyncFine = 0;
    static constexpr int kSyncSlow = 1;
    static constexpr int kSyncFailing = 2;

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
    // left: told once the packet was written (true) or dropped with its link (false).
    void SendStamped(fwk::VexilonPacket packet, bool resume = false,
                     std::function<void(bool written)> left = {});
    // A ping: as SendStamped, unless a packet carrying "PS" waits for the history already;
    // then it leaves at once with the count acknowledged already, so that the server hears
    // from the client whatever the disk does.
    void SendPing(fwk::VexilonPacket packet);
    // The same, waiting for the history: the "BYE" of the quit, which must not leave ahead of
    // packets that wait nor without a sound count. What waits leaves first.
    bool SendStampedNow(fwk::VexilonPacket& packet);
    // Waits for the history and sends every packet that waits: the quit.
    void FlushNow();
    // Any other packet: at once, or behind a resuming AUTH that waits.
    bool Send(fwk::VexilonPacket& packet);
    // The link closed: what waits was for it and goes.
    void DropWaiting();
    [[nodiscard]] bool Waiting() const { return !waiting_.empty(); }

    // More than `threshold` packets came since the last acknowledgement was asked for
    // (whatever it could cover, so that a count held back does not send a ping with every
    // packet).
    [[nodiscard]] bool Overdue(std::uint32_t threshold) const;

    [[nodiscard]] std::uint32_t Sent() const { return sent_; }
    [[nodiscard]] int SyncState() const { return syncState_; }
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

    // Told when a count that left without waiting for its sync (the bound passed) has since
    // come to last: the client then asks for an acknowledgement, so that it is not left for a
    // ping that may not come. Empty to stop.
    void SetLateLastingListener(std::function<void()> listener) {
        lateLasting_ = std::move(listener);
    }

    // For tests: told the count of every acknowledgement as it is stamped. Empty to stop.
    static void SetObserver(std::function<void(std::uint32_t)> observer) {
        observer_ = std::move(observer);
    }

private:
    struct Held {
        fwk::VexilonPacket packet;
        std::function<void(bool written)> left;
        // When it began to wait for the history.
        fwk::Time asked{0};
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
    // Waits for the history to make lasting what it holds and answers every waiting sync
    // with the outcome, which it returns.
    bool AnswerWaitingNow();
    void Stamp(Held& waiting, bool warn = true);
    // Lets go, with the count acknowledged already, the packets that waited for the bound.
    void ReleaseOverdue();
    void WatchOverdue();
    void SetSyncState(int state);

    class WaitTimer final : public osx::Timer {
    public:
        explicit WaitTimer(Acknowledgement& owner) : owner_(owner) {}
        void OnTimer() override { owner_.ReleaseOverdue(); }

    private:
        Acknowledgement& owner_;
    };

    HistoryPort& history_;
    const IncomingMessageSet& parts_;
    std::uint32_t& received_;
    Write write_;
    std::uint32_t sent_ = 0;
    std::uint32_t checkedAt_ = 0;
    std::uint64_t nextRequest_ = 0;
    std::deque<Held> waiting_;
    bool draining_ = false;
    int failures_ = 0;
    // The most that packets let go by the bound would have covered; 0 when none waits for it.
    std::uint32_t releasedCovered_ = 0;
    std::function<void()> lateLasting_;
    int syncState_ = kSyncFine;
    WaitTimer waitTimer_{*this};
    bool waitTimerRunning_ = false;
    // Dropped with the object: answers that come after it are ignored.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    static inline std::function<void(std::uint32_t)> observer_;
};
