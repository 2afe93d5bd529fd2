/*
 * Sets up a signed-in client inside a test session and gives tests both ends of it: Feed pushes a
 * packet in through OnPacket, and Written parses what the client put in its output buffer. The
 * constructor adds the log capture before the session starts, so lines from the start are caught
 * too, and the destructor stops the session before it takes the capture away. Logged and
 * LoggedContaining read that capture after a flush. MessageRecorder works beside this and holds
 * references to the messages an event brings.
 */
#include "core/client/tests/InboundClientFixture.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/client/VexilonClient.h"
#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace inboundtest {

class LogCapture final : public LgAbstractLogger {
public:
    LogCapture() : LgAbstractLogger("test.inbound") {}

    void logMessage(const LgLogMessage& message) override {
        const std::lock_guard lock(mutex_);
        lines_.emplace_back(message.logFlag(), message.logMsg());
    }

    // Hands out a copy made under the lock, so a caller can walk the lines while logging goes on.
    [[nodiscard]] std::vector<std::pair<int, std::string>> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};

InboundClientFixture::InboundClientFixture(session::CoreParts parts) : SessionTest(parts) {
    log_ = std::make_shared<LogCapture>();
    LgLog::addLogger(log_);

    ServiceHandle* const service = api::VX_GetMyService();
    VX_SERVICEDATA account{};
    // The flags name the two fields filled in here; the others stay zero from the braces.
    account.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kDesiredOnlineStatus;
    account.szUserName = "alice";
    account.nDesiredOnlineStatus = 1;
    api::VX_UpdateService(service, &account);
    api::VX_ReleaseService(service);
    session_.start();
    // The setting, so that the data store does not put its own value back.
    api::VX_SetSettingInt("loglevel", logging::kLogError | logging::kLogWarning);
}

InboundClientFixture::~InboundClientFixture() {
    session_.stop();
    LgLog::removeLogger(log_);
    LgLog::flushLog();
    // The log level outlives this fixture, so it is set again for whatever test runs next.
    logging::setLogLevel(logging::kLogError);
}

VexilonClient& InboundClientFixture::client() {
    return *VexilonClient::Instance();
}

fwk::VexilonPacket
InboundClientFixture::Packet(const std::string& command,
                             std::initializer_list<std::pair<std::string, std::string>> headers,
                             std::string body) {
    fwk::VexilonPacket packet(command);
    for (const auto& [name, value] : headers) {
        packet.SetHeader(name, value);
    }
    packet.body = std::move(body);
    return packet;
}

bool InboundClientFixture::Feed(fwk::VexilonPacket packet) {
    return client().OnPacket(packet);
}

void InboundClientFixture::SetState(int state) {
    api::VX_SetVariableInt("connection.state", state);
}

int InboundClientFixture::State() {
    return api::VX_GetVariableInt("connection.state");
}

void InboundClientFixture::SetOwnId(std::uint64_t id) {
    client().SetOwnUserId(id);
}

// The reference taken by the lookup is given back before returning, so the pointer is borrowed:
// use it while the store still holds the group. A group that already exists gets its service and
// state set again.
Q::Group* InboundClientFixture::StoreGroup(long long id) {
    Q::Group* const group = api::VX_GetGroup(id, true);
    group->setService(client().MyService());
    group->state = 0;
    api::VX_ReleaseGroup(group);
    return group;
}

std::vector<fwk::VexilonPacket> InboundClientFixture::Written() {
    std::vector<fwk::VexilonPacket> packets;
    std::string_view text = client().PendingOutput();
    while (!text.empty()) {
        fwk::VexilonPacket packet;
        // Bodiless packets carry no length: the empty line ends them.
        const std::int64_t rest = packet.Parse(text, true);
        // A negative result is no length and would become a huge offset when cast, so reading
        // stops here.
        if (rest < 0) {
            ADD_FAILURE() << "unreadable output";
            break;
        }
        packets.push_back(packet);
        // Parse returns how many characters it left unread, so the next packet starts that far
        // from the end: of 30 characters with 12 left, substr(18) keeps the last 12.
        text = text.substr(text.size() - static_cast<std::size_t>(rest));
    }
    return packets;
}

std::vector<std::string> InboundClientFixture::Logged(int flag) const {
    LgLog::flushLog();
    std::vector<std::string> lines;
    for (const auto& [lineFlag, text] : log_->lines()) {
        if (lineFlag == flag) {
            lines.push_back(text);
        }
    }
    return lines;
}

bool InboundClientFixture::LoggedContaining(int flag, const std::string& text) const {
    for (const std::string& line : Logged(flag)) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

MessageRecorder::MessageRecorder(const char* event) {
    subscription_ = api::VX_SubscribeEvent(&OnMessage, event, this, false);
}

MessageRecorder::~MessageRecorder() {
    // Unsubscribing comes first, so that no message is added while the list is being released.
    api::VX_UnsubscribeEvent(subscription_);
    for (Q::Message* message : messages_) {
        api::VX_ReleaseMessage(message);
    }
}

void MessageRecorder::OnMessage(void* context, void* argument) {
    auto* self = static_cast<MessageRecorder*>(context);
    // Balanced by one release in the destructor; a message that arrives twice is retained and
    // released twice.
    self->messages_.push_back(api::VX_RetainMessage(static_cast<Q::Message*>(argument)));
}

} // namespace inboundtest
