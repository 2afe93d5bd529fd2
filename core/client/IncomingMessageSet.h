#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

namespace Q {
class Contact;
class Contactable;
class Message;
} // namespace Q

// Incoming chat messages whose first packet has arrived but not their last part. Each is
// named by its correlation id together with its sender: two senders may use the same id.
// The set holds one reference of each member.
class IncomingMessageSet final {
public:
    // A message stops growing here; a sender who goes beyond it is broken or hostile, and
    // the message is failed rather than kept growing without end.
    static constexpr std::size_t kMaxPayloadBytes = std::size_t{32} * 1024 * 1024;

    IncomingMessageSet() = default;
    // Releases the members without marking them.
    ~IncomingMessageSet();

    IncomingMessageSet(const IncomingMessageSet&) = delete;
    IncomingMessageSet& operator=(const IncomingMessageSet&) = delete;

    // Retains the incomplete message and keeps it until its last part.
    void Add(Q::Message* message);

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

private:
    // Takes the member out; the caller owns its reference from then on.
    void Take(Q::Message* message) { messages_.erase(message); }
    // Marks the taken member failed and releases it.
    static void Fail(Q::Message* message);

    std::set<Q::Message*> messages_;
};
