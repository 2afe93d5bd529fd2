#pragma once

#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"

#include <charconv>
#include <iterator>
#include <string_view>

// What the client commands share: the client, signed headers, the tracked sending path and
// texts that may be null.
namespace commandsupport {

inline VexilonClient& Client() {
    return *VexilonClient::Instance();
}

inline void SetHeaderSigned(fwk::VexilonPacket& packet, std::string_view name, long long value) {
    char digits[24] = {};
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)error;
    packet.SetHeader(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

inline void SendTracked(PendingRequests::PendingRequest* request) {
    (void)Client().Pending().Send(counted_request(request));
}

inline std::string_view TextOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

} // namespace commandsupport
