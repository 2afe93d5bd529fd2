/*
 * Builds the two message-pack calls to the web API, sending an entry and cancelling a pack, and
 * turns their replies into result fields. A constructor writes the query; later OnURL, given a
 * reply, or OnFailed, without one, settles the outcome and then hands the request to its callback.
 * Both OnURL methods take the same path: cut the JSON out of the HTTP response, parse it, and
 * branch on the answer's name.
 */
#include "core/client/MessagePackRequests.h"

#include "core/api/Contactable.h"
#include "support/logging/VxLog.h"

#include <optional>

namespace {

// The reply read as the web API's answer; a reply that does not parse is logged and read as
// nothing at all.
json::ApiReply ReadPackReply(const fwk::VexilonPacket& reply) {
    const std::optional<std::string_view> text = MessagePack::ReplyJson(reply);
    if (!text) {
        VX_LOG(logging::kLogError, "Failed to parse: the reply holds no HTTP body");
        return {};
    }
    json::ApiReply answer = json::ReadApiReply(*text);
    if (!answer.parseError.empty()) {
        VX_LOG(logging::kLogError, "Failed to parse: %s", answer.parseError.c_str());
    }
    return answer;
}

// The callback gets the request itself, so the fields it reads have to be settled before this
// runs. Without a callback nothing happens.
void Report(MediaRequestQueue::PendingMediaRequestWithCallback& request) {
    if (request.function != nullptr) {
        request.function(request.context, &request);
    }
}

} // namespace

MessagePackSendRequest::MessagePackSendRequest(const MessagePackSendInfo& info) : info_(info) {
    WriteQuery("api", Parameters(info_));
    // The content was read into the packet; the pointer is not the request's to keep.
    info_.content = nullptr;
}

// Entry 7 with content %7B%7D for group 42 ends in
// message_entry_id=7&message_content=%7B%7D&target_id=42&is_group=1. A null target is sent as id
// 0, null content as an empty value.
std::string MessagePackSendRequest::Parameters(const MessagePackSendInfo& info) {
    std::string text = "format=json&action=quorvane.message.pack.entry.send";
    text += "&message_entry_id=" + std::to_string(info.entryId);
    // The caller hands the content already percent-encoded; encoding it again here would
    // reach the service as "%257B%257D" in place of "{}".
    text += "&message_content=";
    text += info.content != nullptr ? info.content : "";
    text += "&target_id=" + std::to_string(info.target != nullptr ? info.target->id : 0);
    if (info.target != nullptr && info.target->isGroup()) {
        text += "&is_group=1";
    }
    return text;
}

void MessagePackSendRequest::OnURL(fwk::VexilonPacket& reply) {
    succeeded = false;
    throttled = false;
    timeToWait = 0;
    const json::ApiReply answer = ReadPackReply(reply);
    // An answer that is not well formed, or that has some other name, leaves both flags false; the
    // callback still runs.
    if (answer.wellFormed) {
        if (answer.name == "success") {
            messageHtml = json::GetString(answer.value, "message_html");
            succeeded = true;
        } else if (answer.name == "throttled") {
            throttled = true;
            timeToWait = json::GetInt(answer.value, "time_to_wait");
        } else if (answer.name == "error") {
            ReadError(answer, errorMessage, errorCode);
        }
    }
    Report(*this);
}

void MessagePackSendRequest::OnFailed(int /*code*/) {
    succeeded = false;
    Report(*this);
}

namespace MessagePack {

std::optional<std::string_view> ReplyJson(const fwk::VexilonPacket& reply) {
    const std::string_view body = reply.body;
    const std::size_t end = body.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // In "HTTP/1.1 200 OK\r\n\r\n{}" the blank line is found at 15, so the view starts at 19 and
    // holds {}. When nothing follows the blank line, the result is an empty view, not nullopt.
    return body.substr(end + 4);
}

CancelPackRequest::CancelPackRequest(std::int64_t packId) {
    WriteQuery("api", "format=json&action=quorvane.message.pack.cancel&message_pack_id=" +
                          std::to_string(packId));
}

void CancelPackRequest::OnURL(fwk::VexilonPacket& reply) {
    succeeded = false;
    // Remains -1 unless ReadError puts another code here, so an unreadable reply ends with -1 and
    // an empty message.
    errorCode = -1;
    errorMessage.clear();
    const json::ApiReply answer = ReadPackReply(reply);
    if (answer.wellFormed) {
        if (answer.name == "success") {
            succeeded = true;
        } else if (answer.name == "error") {
            ReadError(answer, errorMessage, errorCode);
        }
    }
    Report(*this);
}

void CancelPackRequest::OnFailed(int /*code*/) {
    succeeded = false;
    Report(*this);
}

} // namespace MessagePack
