#pragma once

#include "core/client/WebApiRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Q {
class Contactable;
} // namespace Q

// What the chat window sends of a message pack: one entry to a contact or a group. Handed
// back unchanged by the request, so that the callback finds its pending message again.
struct MessagePackSendInfo {
    std::int32_t entryId = 0;
    // Read while the request is built; not retained.
    Q::Contactable* target = nullptr;
    // The caller's own, untouched.
    void* pendingMessage = nullptr;
    // The entry's values as the tray encodes them (percent-encoded JSON), sent as they
    // are; read while the request is built.
    const char* content = nullptr;
};

// Sends a message-pack entry through the web API ("api" endpoint). The service accepts it,
// refuses it for a while ("throttled") or reports an error. Calls only its plain callback,
// with the request, after a reply and after a failure alike. Main thread only.
class MessagePackSendRequest : public WebApiRequest {
public:
    explicit MessagePackSendRequest(const MessagePackSendInfo& info);
    [[nodiscard]] static std::string Parameters(const MessagePackSendInfo& info);

    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;

    [[nodiscard]] const MessagePackSendInfo& GetSendInfo() const { return info_; }

    bool succeeded = false;
    std::string errorMessage;
    std::int32_t errorCode = 0;
    bool throttled = false;
    std::int32_t timeToWait = 0;
    std::string messageHtml;

private:
    MessagePackSendInfo info_;
};

namespace MessagePack {

// Cancels a bought pack (removing it from the tray), through the web API.
class CancelPackRequest : public WebApiRequest {
public:
    explicit CancelPackRequest(std::int64_t packId);

    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;

    bool succeeded = false;
    std::string errorMessage;
    std::int32_t errorCode = 0;
};

// The JSON text of a message-pack reply: what follows the first CR LF CR LF of the packet's
// body (the body of the HTTP response it holds); nothing when the body has no such line.
[[nodiscard]] std::optional<std::string_view> ReplyJson(const fwk::VexilonPacket& reply);

} // namespace MessagePack
