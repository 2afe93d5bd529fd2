#pragma once

#include "core/client/MediaRequestQueue.h"
#include "support/json/JsonReply.h"

#include <cstdint>
#include <string>
#include <string_view>

// The shape that the web API's requests share: a "URL QUERY" packet whose body is a DataMap
// naming the endpoint ("url") and the query text ("parameters"), answered by a "URL" reply
// that carries an HTTP response as text. Main thread only.
class WebApiRequest : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    // The body of the HTTP response that a "URL" reply carries (without "Content-Length",
    // the rest of the text).
    [[nodiscard]] static std::string HttpBody(const fwk::VexilonPacket& reply);
    // The web API's reply read from that body.
    [[nodiscard]] static json::ApiReply ReadReply(const fwk::VexilonPacket& reply);

    // The service's error item's "message" and "code" (empty and 0 where missing).
    static void ReadError(const json::ApiReply& answer, std::string& message, std::int32_t& code);

    // The leading decimal number of a text as the C library's atoll reads it (blanks, a
    // sign, digits; 0 when there are none), held at the ends of the 64-bit range.
    [[nodiscard]] static std::int64_t LeadingInteger(std::string_view text);
    // The same held at the ends of the 32-bit range, as atoi reads it.
    [[nodiscard]] static std::int32_t LeadingInt32(std::string_view text);

protected:
    WebApiRequest();
    // Writes the DataMap body: the endpoint and the query text.
    void WriteQuery(std::string_view url, std::string_view parameters);
};
