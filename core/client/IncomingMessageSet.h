#pragma once

#include "core/libcommon/Time.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace Q {
class Contact;
class Contactable;
class Message;
} // namespace Q

// Incoming chat messages whose first packet has arrived but not their last part. Each is
// named by its correlation id together with its sender: two senders may use the same id.
// The set holds one reference of each member. It is bounded in members and in bytes held,
// so that parts that never end cannot grow memory without end: to make room, the member
// that has waited longest for a part is failed first.
class IncomingMessageSet final {
public:
    // A message stops growing here; a sender who goes beyond it is broken or hostile, and
    // the message is failed rather than kept growing without end. Room for a voice message of
    // several minutes (two minutes of 16 kHz 16-bit audio, uncompressed, are 3.84 MB).
    static constexpr std::size_t kMaxPayloadBytes = std::size_t{8} * 1024 * 1024;
    // Members at once and their payload bytes together.
    static constexpr std::size_t kMaxMessages = 64;
    static constexpr std::size_t kMaxTotalBytes = std::size_t{64} * 1024 * 1024;

    explicit IncomingMessageSet(std::size_t maxMessages = kMaxMessages,
                                std::size_t maxTotalBytes = kMaxTotalBytes);
    // Releases the members without marking them.
    ~IncomingMessageSet();

    IncomingMessageSet(const IncomingMessageSet&) = delete;
    IncomingMessageSet& operator=(const IncomingMessageSet&) = delete;

    // Retains the incomplete message and keeps it until its last part; a message larger
    // than the whole bound is failed at once. firstPacket: the count of packets received
    // before its first part, below which the acknowledgement stays while the message is
    // held here (kNoPacket: it holds nothing back).
    static constexpr std::uint32_t kNoPacket = UINT32_MAX;
    void Add(Q::Message* message, std::uint32_t firstPacket = kNoPacket);

    // The server sends again, from its first part, a message whose first parts are held here
    // (the acknowledgement stayed below them when the link dropped): the held message starts
    // over from this part instead of being shown a second time, and the parts that follow
    // are appended as they come. False when no member is the sender's of that correlation id.
    bool Restart(Q::Contact* source, std::int64_t correlationId, const char* data,
                 std::uint32_t count, bool last, std::uint32_t firstPacket);

    // The smallest firstPacket of the members; kNoPacket when none holds one.
    [[nodiscard]] std::uint32_t EarliestFirstPacket() const;

    // A message in parts may hold the acknowledgement back for a bounded time only: a sender,
    // any stranger too, could otherwise send a first part and never the last and keep the
    // whole session on the server. Fails, as a sender going offline does, every member that
    // holds the acknowledgement and has waited since `cutoff` or longer (since its last part,
    // or since it was sent again from it); the number failed.
    std::size_t FailHeldSince(const fwk::Time& cutoff);
    // A new link: the members' waits start again from now, so that a message held over a
    // dropped link is not failed before the server can send it again.
    void HoldFromNow();
    // The earliest last part of the members that hold the acknowledgement; empty when none
    // holds it.
    [[nodiscard]] std::optional<fwk::Time> EarliestHold() const;

    // Appends a continuation to the sender's message of that correlation id; data for no
    // member are dropped. The last part completes the message, which then leaves the set
    // and is announced with "messages.new.complete" unless it went to a group the user has
    // left.
    void AppendData(Q::Contact* source, std::int64_t correlationId, const char* data,
                    std::uint32_t count, bool last);

    // Marks every member failed and lets it go (the session ended).
    void FailAll();

    // Marks failed and lets go every member from the sender, only those to the target when
    // one is given.
    void FailFrom(Q::Contact* source, Q::Contactable* target);

    // Updates the message with only its failed flag set, which notifies its observers.
    static void MarkFailed(Q::Message* message);

    [[nodiscard]] std::size_t size() const { return messages_.size(); }
    [[nodiscard]] bool contains(Q::Message* message) const { return messages_.count(message) != 0; }
    // The payload bytes of the members together.
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

private:
    struct Member {
        // When its last part (or its first packet) came; the smallest waited longest.
        std::uint64_t age = 0;
        // Its payload bytes, as counted into bytes_.
        std::size_t bytes = 0;
        std::uint32_t firstPacket = kNoPacket;
        // When its last part came (or it was sent again from its first), while it holds the
        // acknowledgement back.
        fwk::Time heldSince{0};
    };
    // The member of that sender and correlation id; end() when none.
    std::map<Q::Message*, Member>::iterator Find(Q::Contact* source, std::int64_t correlationId);
    // Completes the taken member with its last part and announces it.
    static void Complete(Q::Message* message, const char* data, std::uint32_t count);

    // Takes the member out; the caller owns its reference from then on.
    void Take(Q::Message* message);
    // Marks the taken member failed and releases it.
    static void Fail(Q::Message* message);
    // Fails the members that waited longest, other than keep, until at most `messages`
    // remain and they hold at most `bytes`. False when keep alone is over the bytes.
    bool DropStalestWhileOver(std::size_t messages, std::size_t bytes, Q::Message* keep);

    // Ordered by handle value, which decides which of two equal names is found first.
    std::map<Q::Message*, Member> messages_;
    std::size_t bytes_ = 0;
    std::uint64_t nextAge_ = 0;
    const std::size_t maxMessages_;
    const std::size_t maxTotalBytes_;
};
