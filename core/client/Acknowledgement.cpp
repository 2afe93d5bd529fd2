#include "core/client/Acknowledgement.h"

#include "core/api/HistoryPort.h"
#include "core/client/IncomingMessageSet.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <utility>

Acknowledgement::Acknowledgement(HistoryPort& history, const IncomingMessageSet& parts,
                                 std::uint32_t& received, Write write)
    : history_(history), parts_(parts), received_(received), write_(std::move(write)) {}

std::uint32_t Acknowledgement::Coverable() {
    checkedAt_ = received_;
    return std::min(received_, parts_.EarliestFirstPacket());
}

void Acknowledgement::SendStamped(fwk::VexilonPacket packet, bool resume) {
    QV_ASSERT_MAIN_THREAD();
    Held waiting{std::move(packet)};
    waiting.request = ++nextRequest_;
    waiting.resume = resume;
    waiting.covered = Coverable();
    const std::uint64_t request = waiting.request;
    waiting_.push_back(std::move(waiting));
    // The answer may come at once (nothing to sync), or later from the sync's worker.
    history_.MakeLasting([this, alive = std::weak_ptr<bool>(alive_), request](bool lasting) {
        if (!alive.expired()) {
            Answered(request, lasting);
        }
    });
}

bool Acknowledgement::SendStampedNow(fwk::VexilonPacket& packet) {
    QV_ASSERT_MAIN_THREAD();
    const std::uint32_t covered = Coverable();
    // One wait covers everything handed to the history until now, what waits included.
    const bool lasting = history_.MakeLastingNow();
    for (Held& waiting : waiting_) {
        if (waiting.request != 0 && !waiting.answered) {
            waiting.answered = true;
            waiting.lasting = lasting;
        }
    }
    Drain();
    Held now{std::move(packet)};
    now.answered = true;
    now.lasting = lasting;
    now.covered = covered;
    Stamp(now);
    packet = std::move(now.packet);
    return write_(packet);
}

bool Acknowledgement::Send(fwk::VexilonPacket& packet) {
    if (waiting_.empty()) {
        return write_(packet);
    }
    waiting_.push_back(Held{packet});
    return true;
}

void Acknowledgement::DropWaiting() {
    if (!waiting_.empty()) {
        VX_LOG(logging::kLogVerbose, "%zu packets for a closed link are dropped", waiting_.size());
    }
    waiting_.clear();
}

void Acknowledgement::Answered(std::uint64_t request, bool lasting) {
    const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                    [request](const Held& w) { return w.request == request; });
    if (found == waiting_.end()) {
        // Dropped with its link, or answered by a sign-out that waited.
        return;
    }
    found->answered = true;
    found->lasting = lasting;
    Drain();
}

void Acknowledgement::Drain() {
    // A write may end the link (and clear the list) or come back here: one drain at a time.
    if (draining_) {
        return;
    }
    draining_ = true;
    while (!waiting_.empty() && (waiting_.front().request == 0 || waiting_.front().answered)) {
        Held front = std::move(waiting_.front());
        waiting_.pop_front();
        if (front.request != 0) {
            Stamp(front);
        }
        write_(front.packet);
    }
    draining_ = false;
}

void Acknowledgement::Stamp(Held& waiting) {
    const std::uint32_t previous = std::min(sent_, received_);
    std::uint32_t sequence = previous;
    if (waiting.lasting) {
        sequence = std::max(previous, std::min(waiting.covered, received_));
    } else {
        VX_LOG(logging::kLogWarning,
               "Received messages are not yet where they last; acknowledging %u of %u packets",
               previous, received_);
    }
    if (observer_) {
        observer_(sequence);
    }
    waiting.packet.SetHeaderInt64("PS", sequence);
    sent_ = sequence;
    if (waiting.resume) {
        received_ = sequence;
        checkedAt_ = sequence;
    }
}

bool Acknowledgement::Overdue(std::uint32_t threshold) const {
    return std::int64_t{received_} - std::int64_t{checkedAt_} > std::int64_t{threshold};
}
