#include "core/client/Acknowledgement.h"

#include "core/api/ApiVariables.h"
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

namespace {

constexpr const char* kSyncStateVariable = "messages.sync.state";

// Whole milliseconds from earlier to later, 0 when later is not later.
std::int64_t MillisecondsBetween(const fwk::Time& earlier, const fwk::Time& later) {
    const std::int64_t micros = (later.Seconds() - earlier.Seconds()) * 1000000 +
                                (std::int64_t{later.Microseconds()} - earlier.Microseconds());
    return std::max<std::int64_t>(0, micros / 1000);
}

} // namespace

void Acknowledgement::SendStamped(fwk::VexilonPacket packet, bool resume,
                                  std::function<void(bool written)> left) {
    QV_ASSERT_MAIN_THREAD();
    Held waiting{std::move(packet), std::move(left)};
    waiting.request = ++nextRequest_;
    waiting.resume = resume;
    waiting.covered = Coverable();
    waiting.asked = fwk::Time();
    const std::uint64_t request = waiting.request;
    waiting_.push_back(std::move(waiting));
    WatchOverdue();
    // The answer may come at once (nothing to sync), or later from the sync's worker.
    history_.MakeLasting([this, alive = std::weak_ptr<bool>(alive_), request](bool lasting) {
        if (!alive.expired()) {
            Answered(request, lasting);
        }
    });
}

void Acknowledgement::SendPing(fwk::VexilonPacket packet) {
    QV_ASSERT_MAIN_THREAD();
    const auto held = std::count_if(waiting_.begin(), waiting_.end(), [](const Held& waiting) {
        return waiting.request != 0 && !waiting.answered;
    });
    const bool resuming = std::any_of(waiting_.begin(), waiting_.end(),
                                      [](const Held& waiting) { return waiting.resume; });
    if (held == 0 || resuming) {
        SendStamped(std::move(packet));
        return;
    }
    const std::uint32_t later = std::min(received_, parts_.EarliestFirstPacket());
    const bool coveredAlready =
        std::any_of(waiting_.begin(), waiting_.end(),
                    [later](const Held& waiting) { return waiting.covered >= later; });
    if (held == 1 && !coveredAlready) {
        // What came since the held count was asked for is asked for once more, behind it:
        // else it would wait for a ping that may not come.
        SendStamped(packet);
    }
    // The count that waits is not overtaken: this one carries the count sent before it.
    Held now{std::move(packet), {}};
    now.answered = true;
    now.lasting = false;
    now.covered = Coverable();
    Stamp(now, false);
    write_(now.packet);
}

bool Acknowledgement::AnswerWaitingNow() {
    // One wait covers everything handed to the history until now, what waits included.
    const bool lasting = history_.MakeLastingNow();
    for (Held& waiting : waiting_) {
        if (waiting.request != 0 && !waiting.answered) {
            waiting.answered = true;
            waiting.lasting = lasting;
        }
    }
    return lasting;
}

void Acknowledgement::FlushNow() {
    QV_ASSERT_MAIN_THREAD();
    if (waiting_.empty()) {
        return;
    }
    AnswerWaitingNow();
    Drain();
}

bool Acknowledgement::SendStampedNow(fwk::VexilonPacket& packet) {
    QV_ASSERT_MAIN_THREAD();
    const std::uint32_t covered = Coverable();
    const bool lasting = AnswerWaitingNow();
    Drain();
    Held now{std::move(packet), {}};
    now.answered = true;
    now.lasting = lasting;
    now.covered = covered;
    Stamp(now);
    packet = std::move(now.packet);
    return write_(packet);
}

bool Acknowledgement::Send(fwk::VexilonPacket& packet) {
    // A packet without "PS" does not wait for the disk; but nothing goes ahead of the resuming
    // AUTH, which the server must read first.
    const bool behindResume =
        std::any_of(waiting_.begin(), waiting_.end(), [](const Held& held) { return held.resume; });
    if (!behindResume) {
        return write_(packet);
    }
    waiting_.push_back(Held{packet, {}});
    return true;
}

void Acknowledgement::DropWaiting() {
    if (waiting_.empty()) {
        return;
    }
    VX_LOG(logging::kLogVerbose, "%zu packets for a closed link are dropped", waiting_.size());
    std::deque<Held> dropped;
    dropped.swap(waiting_);
    // The next link asks for its own count (the resuming AUTH).
    releasedCovered_ = 0;
    waitTimer_.Stop();
    waitTimerRunning_ = false;
    for (Held& held : dropped) {
        if (held.left) {
            held.left(false);
        }
    }
}

void Acknowledgement::Answered(std::uint64_t request, bool lasting) {
    // The history answered: what the status line says follows its answers, whichever packet
    // they were for.
    failures_ = lasting ? 0 : failures_ + 1;
    if (failures_ >= kFailuresShown) {
        if (syncState_ != kSyncFailing) {
            VX_LOG(logging::kLogError,
                   "%d syncs of the history in a row failed; received messages cannot be kept",
                   failures_);
        }
        SetSyncState(kSyncFailing);
    } else {
        SetSyncState(kSyncFine);
    }
    const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                    [request](const Held& w) { return w.request == request; });
    if (lasting && releasedCovered_ > sent_ && found == waiting_.end()) {
        // A late answer: what its packet could not cover lasts now.
        releasedCovered_ = 0;
        if (lateLasting_) {
            lateLasting_();
        }
    }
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
    // Reset on every way out, a write that throws included: else no "PS" would leave again.
    const struct Done {
        bool& draining;
        ~Done() { draining = false; }
    } done{draining_};
    while (!waiting_.empty() && (waiting_.front().request == 0 || waiting_.front().answered)) {
        Held front = std::move(waiting_.front());
        waiting_.pop_front();
        if (front.request != 0) {
            Stamp(front);
        }
        const bool written = write_(front.packet);
        if (front.left) {
            front.left(written);
        }
    }
}

void Acknowledgement::WatchOverdue() {
    if (waitTimerRunning_) {
        return;
    }
    const auto oldest = std::find_if(waiting_.begin(), waiting_.end(), [](const Held& held) {
        return held.request != 0 && !held.answered;
    });
    if (oldest == waiting_.end()) {
        return;
    }
    const std::int64_t waited = MillisecondsBetween(oldest->asked, fwk::Time());
    waitTimer_.Start(static_cast<int>(std::max<std::int64_t>(1, kSyncWaitMs - waited)));
    waitTimerRunning_ = true;
}

void Acknowledgement::ReleaseOverdue() {
    waitTimer_.Stop();
    waitTimerRunning_ = false;
    const fwk::Time now;
    std::size_t released = 0;
    for (Held& held : waiting_) {
        if (held.request == 0 || held.answered ||
            MillisecondsBetween(held.asked, now) < kSyncWaitMs) {
            continue;
        }
        // Its count is not known to last yet: it leaves with the count that is.
        held.answered = true;
        held.lasting = false;
        releasedCovered_ = std::max(releasedCovered_, held.covered);
        ++released;
    }
    if (released != 0) {
        VX_LOG(logging::kLogWarning,
               "The history's sync has not answered in %d ms; %zu packets leave with the "
               "count acknowledged already",
               kSyncWaitMs, released);
        if (syncState_ != kSyncFailing) {
            SetSyncState(kSyncSlow);
        }
        Drain();
    }
    WatchOverdue();
}

void Acknowledgement::SetSyncState(int state) {
    if (state == syncState_) {
        return;
    }
    syncState_ = state;
    api::VX_SetVariableInt(kSyncStateVariable, state);
}

void Acknowledgement::Stamp(Held& waiting, bool warn) {
    const std::uint32_t previous = std::min(sent_, received_);
    std::uint32_t sequence = previous;
    if (waiting.lasting) {
        sequence = std::max(previous, std::min(waiting.covered, received_));
    } else if (warn) {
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
