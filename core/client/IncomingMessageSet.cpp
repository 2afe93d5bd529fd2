/*
 * Gathers messages that arrive in parts until the last part completes them, or until a limit, a
 * timeout, the sender's departure or the session's end fails them. Members are keyed by message
 * pointer, and bytes_ follows the sum of their byte counts. A member leaves in two steps: Take
 * unlinks it and hands its reference to the caller, then Fail or Complete notifies observers and
 * releases that reference. Observers may call back into the set, so no iterator is used across a
 * notification; the code searches again instead.
 */
#include "core/client/IncomingMessageSet.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <limits>

namespace {

// A group the user has left; its messages are no longer announced.
constexpr int kGroupStateLeft = 2;

} // namespace

// The count is raised to at least 1 because Add subtracts 1 from it: with 0 the unsigned result
// would wrap to a huge number and the limit on members would vanish.
IncomingMessageSet::IncomingMessageSet(std::size_t maxMessages, std::size_t maxTotalBytes)
    : maxMessages_(std::max<std::size_t>(maxMessages, 1)), maxTotalBytes_(maxTotalBytes) {}

IncomingMessageSet::~IncomingMessageSet() {
    std::map<Q::Message*, Member> members;
    // The map is emptied before the first release, so anything a release sets off finds no member
    // left to release a second time.
    members.swap(messages_);
    bytes_ = 0;
    for (const auto& [message, member] : members) {
        message->release();
    }
}

void IncomingMessageSet::Add(Q::Message* message, std::uint32_t firstPacket) {
    if (message == nullptr || contains(message)) {
        return;
    }
    const std::size_t size = message->payload.size();
    // This test also keeps `maxTotalBytes_ - size` below from wrapping. The set holds no reference
    // yet, so MarkFailed is used; Fail would release one that was never taken.
    if (size > maxTotalBytes_ || size > kMaxPayloadBytes) {
        VX_LOG(logging::kLogWarning, "Incoming message %lld of %zu bytes is too large; failed.",
               static_cast<long long>(message->correlationId), size);
        MarkFailed(message);
        return;
    }
    // Both limits are lowered by what the new message needs. With 60 MiB held under a 64 MiB
    // limit, a 6 MiB message lowers the byte limit to 58 MiB, and the stalest members fail until
    // the total is no higher. No member is spared, so the result needs no check.
    DropStalestWhileOver(maxMessages_ - 1, maxTotalBytes_ - size, nullptr);
    // Observers of a dropped member may have run anything, this message's Add included.
    if (contains(message)) {
        return;
    }
    messages_.emplace(message, Member{nextAge_++, size, firstPacket, fwk::Time()});
    bytes_ += size;
    message->retain();
}

std::map<Q::Message*, IncomingMessageSet::Member>::iterator
IncomingMessageSet::Find(Q::Contact* source, std::int64_t correlationId) {
    // A linear scan, because the map is keyed by pointer and not by sender and id.
    return std::find_if(messages_.begin(), messages_.end(), [&](const auto& entry) {
        return entry.first->correlationId == correlationId && entry.first->sender() == source;
    });
}

std::uint32_t IncomingMessageSet::EarliestFirstPacket() const {
    // kNoPacket is the largest 32-bit value, so members that hold nothing back never win the
    // minimum: 12, kNoPacket and 9 give 9.
    std::uint32_t earliest = kNoPacket;
    for (const auto& [message, member] : messages_) {
        earliest = std::min(earliest, member.firstPacket);
    }
    return earliest;
}

std::size_t IncomingMessageSet::FailHeldSince(const fwk::Time& cutoff) {
    std::size_t failed = 0;
    for (;;) {
        // The search starts over after each failure, since observers may have changed the map. The
        // negated comparison includes a member whose wait began exactly at the cutoff.
        const auto it = std::find_if(messages_.begin(), messages_.end(), [&](const auto& entry) {
            return entry.second.firstPacket != kNoPacket && !(cutoff < entry.second.heldSince);
        });
        if (it == messages_.end()) {
            return failed;
        }
        Q::Message* const message = it->first;
        VX_LOG(logging::kLogWarning,
               "Incoming message %lld waited too long for its last part; failed.",
               static_cast<long long>(message->correlationId));
        Take(message);
        Fail(message);
        ++failed;
    }
}

void IncomingMessageSet::HoldFromNow() {
    const fwk::Time now;
    for (auto& [message, member] : messages_) {
        member.heldSince = now;
    }
}

std::optional<fwk::Time> IncomingMessageSet::EarliestHold() const {
    std::optional<fwk::Time> earliest;
    for (const auto& [message, member] : messages_) {
        if (member.firstPacket != kNoPacket && (!earliest || member.heldSince < *earliest)) {
            earliest = member.heldSince;
        }
    }
    return earliest;
}

bool IncomingMessageSet::Restart(Q::Contact* source, std::int64_t correlationId, const char* data,
                                 std::uint32_t count, bool last, std::uint32_t firstPacket) {
    const auto it = Find(source, correlationId);
    if (it == messages_.end()) {
        return false;
    }
    Q::Message* const message = it->first;
    VX_LOG(logging::kLogInfo, "Incoming message %lld is sent again from its first part",
           static_cast<long long>(correlationId));
    if (last) {
        Take(message);
        // Complete only appends, so the old payload is cleared first; otherwise the resent data
        // would follow the parts already held.
        VX_MESSAGEDATA empty;
        empty.uFlags = VX_MESSAGEDATA::kData;
        api::VX_UpdateMessage(message, &empty);
        Complete(message, data, count);
        return true;
    }
    // The old count is exchanged for the new one: with 5000 bytes in total, a member of 900
    // restarted with 300 leaves 4400. The minimum keeps the unsigned total from wrapping.
    bytes_ -= std::min(bytes_, it->second.bytes);
    it->second.bytes = count;
    it->second.firstPacket = firstPacket;
    it->second.heldSince = fwk::Time();
    it->second.age = nextAge_++;
    bytes_ += count;
    // The counters are settled by now, and this extra reference keeps the message alive if an
    // observer of the update makes the set let it go.
    const Q::Retained keep(message);
    VX_MESSAGEDATA start;
    start.uFlags = VX_MESSAGEDATA::kData;
    start.pData = count != 0 ? data : nullptr;
    start.cbData = count;
    api::VX_UpdateMessage(message, &start);
    return true;
}

void IncomingMessageSet::Complete(Q::Message* message, const char* data, std::uint32_t count) {
    api::VX_AppendMessageData(message, data, count, true);
    auto* const group =
        message->targetIsGroup() ? static_cast<Q::Group*>(message->target()) : nullptr;
    // A message to a single contact has no group and is announced; one to a group that was left is
    // still completed, but silently.
    if (group == nullptr || group->state != kGroupStateLeft) {
        api::emitEvent<api::events::MessagesNewComplete>(message);
    }
    message->release();
}

void IncomingMessageSet::AppendData(Q::Contact* source, std::int64_t correlationId,
                                    const char* data, std::uint32_t count, bool last) {
    const auto it = Find(source, correlationId);
    if (it == messages_.end()) {
        return;
    }
    Q::Message* const message = it->first;
    // Exactly 8,388,608 bytes still pass: a payload of 8,388,000 may take 608 more, while 609 fail
    // the message.
    if (message->payload.size() + count > kMaxPayloadBytes) {
        VX_LOG(logging::kLogError,
               "Incoming message %lld from %lld grows beyond %zu bytes, the most a message may "
               "hold; failed.",
               static_cast<long long>(correlationId), source != nullptr ? source->id : 0LL,
               kMaxPayloadBytes);
        Take(message);
        Fail(message);
        return;
    }
    // Renewed before room is made, so that an Add run by an observer also picks staler members
    // before this one.
    it->second.age = nextAge_++;
    // Observers of the changes below may end the session and let the member go meanwhile.
    const Q::Retained keep(message);
    // Room for the part is made from the others first.
    const bool fits = DropStalestWhileOver(
        maxMessages_, maxTotalBytes_ - std::min<std::size_t>(maxTotalBytes_, count), message);
    // The earlier iterator may be invalid after the drops. If the member is gone, its reference
    // has been dealt with elsewhere and there is nothing left to append to.
    const auto member = messages_.find(message);
    if (member == messages_.end()) {
        return;
    }
    // Reached when this message alone is over the total. With the default limits the 8 MiB check
    // above comes first, so this matters for a set built with a smaller total.
    if (!fits) {
        VX_LOG(logging::kLogWarning, "Incoming message %lld grows beyond %zu bytes; failed.",
               static_cast<long long>(correlationId), maxTotalBytes_);
        Take(message);
        Fail(message);
        return;
    }
    member->second.bytes += count;
    bytes_ += count;
    // The bound on a held message counts from its last part: one that keeps coming, a voice
    // message streamed while it is recorded, is not failed for taking long.
    member->second.heldSince = fwk::Time();
    if (!last) {
        api::VX_AppendMessageData(message, data, count, false);
        return;
    }
    // The last part: the member leaves first, so that nothing an observer or subscriber
    // does while it is completed and announced can fail or release it a second time.
    Take(message);
    Complete(message, data, count);
}

void IncomingMessageSet::FailAll() {
    // Starts from the beginning each time, so a member that an observer adds meanwhile is failed
    // too.
    while (!messages_.empty()) {
        Q::Message* const message = messages_.begin()->first;
        Take(message);
        Fail(message);
    }
}

void IncomingMessageSet::FailFrom(Q::Contact* source, Q::Contactable* target) {
    for (;;) {
        const auto it = std::find_if(messages_.begin(), messages_.end(), [&](const auto& entry) {
            return entry.first->sender() == source &&
                   (target == nullptr || entry.first->target() == target);
        });
        if (it == messages_.end()) {
            return;
        }
        Q::Message* const message = it->first;
        Take(message);
        Fail(message);
    }
}

void IncomingMessageSet::MarkFailed(Q::Message* message) {
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kFailed;
    record.isFailed = true;
    api::VX_UpdateMessage(message, &record);
}

void IncomingMessageSet::Fail(Q::Message* message) {
    MarkFailed(message);
    message->release();
}

void IncomingMessageSet::Take(Q::Message* message) {
    const auto member = messages_.find(message);
    if (member == messages_.end()) {
        return;
    }
    bytes_ -= std::min(bytes_, member->second.bytes);
    messages_.erase(member);
}

bool IncomingMessageSet::DropStalestWhileOver(std::size_t messages, std::size_t bytes,
                                              Q::Message* keep) {
    while (messages_.size() > messages || bytes_ > bytes) {
        Q::Message* stalest = nullptr;
        std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
        for (const auto& [message, member] : messages_) {
            // Ages come from a counter, so the smallest is the stalest: of 4, 9 and 6, the member
            // with 4 goes first, or the one with 6 if 4 belongs to `keep`.
            if (message != keep && member.age <= oldest) {
                stalest = message;
                oldest = member.age;
            }
        }
        if (stalest == nullptr) {
            return false;
        }
        VX_LOG(logging::kLogWarning, "Dropping incomplete incoming message %lld",
               static_cast<long long>(stalest->correlationId));
        Take(stalest);
        Fail(stalest);
    }
    return true;
}
