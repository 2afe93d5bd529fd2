/*
 * Packs web API queries into "URL QUERY" packets, takes apart the HTTP text that comes back, and
 * reads numbers out of text. A reply passes through HttpBody, then ReadReply, and ReadError can
 * pull the error fields from the result. LeadingInt32 narrows what LeadingInteger read, so both
 * share one parser.
 */
#include "core/client/WebApiRequest.h"

#include "core/api/DataMap.h"

#include <limits>

WebApiRequest::WebApiRequest() {
    packet.command = "URL QUERY";
}

void WebApiRequest::WriteQuery(std::string_view url, std::string_view parameters) {
    DataMap map;
    map.Set("url", url);
    map.Set("parameters", parameters);
    // The map is appended, not assigned, so a second call would add another map after the first.
    packet.body += map.Serialise();
}

std::string WebApiRequest::HttpBody(const fwk::VexilonPacket& reply) {
    fwk::HttpResponse response;
    (void)response.Parse(reply.body, false);
    // A member of a local object is not moved on return by itself; without std::move the text
    // would be copied.
    return std::move(response.body);
}

json::ApiReply WebApiRequest::ReadReply(const fwk::VexilonPacket& reply) {
    return json::ReadApiReply(HttpBody(reply));
}

void WebApiRequest::ReadError(const json::ApiReply& answer, std::string& message,
                              std::int32_t& code) {
    message = json::GetString(answer.value, "message");
    code = json::GetInt(answer.value, "code");
}

std::int64_t WebApiRequest::LeadingInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The magnitude is gathered up to one past the largest, so that both ends can be held.
    constexpr std::uint64_t kLimit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1U;
    std::uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // The test comes before the multiplication so that nothing wraps. With kLimit at
        // 9223372036854775808, a magnitude of 922337203685477580 may still take the digit 8, but a
        // 9 saturates.
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max()
                               : static_cast<std::int64_t>(magnitude);
}

// Clamps instead of cutting off high bits: "3000000000" gives 2147483647.
std::int32_t WebApiRequest::LeadingInt32(std::string_view text) {
    const std::int64_t wide = LeadingInteger(text);
    if (wide < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (wide > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(wide);
}
