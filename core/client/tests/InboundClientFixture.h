#pragma once

#include "core/libcommon/VexilonObject.h"
#include "tests/support/TestSession.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VexilonClient;

namespace vexilon {
class EventSubscription;
} // namespace vexilon

namespace Q {
class Contact;
class Group;
class Message;
} // namespace Q

namespace inboundtest {

class LogCapture;

// A protocol client that is never connected, in a client session on a fake clock and fake
// timers, with a signed-in account ("alice", own id kMyId once a profile named it), and the
// conversation store (which binds the unread counts to the api layer) in a temporary folder.
// Packets go straight into the client's inbound path; what the client writes is read back
// from its output buffer.
class InboundClientFixture : public qvtest::SessionTest {
protected:
    static constexpr std::uint64_t kMyId = 100;

    // The core parts that start; the conversation store and the client at least.
    explicit InboundClientFixture(session::CoreParts parts = {session::CorePart::ConversationStore,
                                                              session::CorePart::ProtocolClient});
    ~InboundClientFixture() override;

    [[nodiscard]] static VexilonClient& client();

    // Builds a packet; header values as given.
    [[nodiscard]] static fwk::VexilonPacket
    Packet(const std::string& command,
           std::initializer_list<std::pair<std::string, std::string>> headers = {},
           std::string body = {});

    // Hands the packet to the client's inbound path and returns its result.
    bool Feed(fwk::VexilonPacket packet);

    static void SetState(int state);
    [[nodiscard]] static int State();

    // Makes the client know its own id, as the first profile does.
    static void SetOwnId(std::uint64_t id);

    // The group of that id in the data store, made there when absent (the store keeps it).
    [[nodiscard]] static Q::Group* StoreGroup(long long id);

    // Every packet the client has written so far, parsed back.
    [[nodiscard]] static std::vector<fwk::VexilonPacket> Written();

    // Logged lines with the given flag (1 error, 2 warning) since the test began.
    [[nodiscard]] std::vector<std::string> Logged(int flag) const;
    [[nodiscard]] bool LoggedContaining(int flag, const std::string& text) const;

private:
    std::shared_ptr<LogCapture> log_;
};

// Collects the messages of one event ("messages.new", "messages.new.complete"), keeping a
// reference of each until the recorder goes.
class MessageRecorder final {
public:
    explicit MessageRecorder(const char* event);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    [[nodiscard]] const std::vector<Q::Message*>& messages() const { return messages_; }

private:
    static void OnMessage(void* context, void* argument);

    std::vector<Q::Message*> messages_;
    vexilon::EventSubscription* subscription_ = nullptr;
};

} // namespace inboundtest
