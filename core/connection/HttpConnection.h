#pragma once

#include "core/connection/ConnectionEx.h"
#include "core/libcommon/VexilonObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fwk {

// A minimal HTTP/1.x client: one request per connection, one response through OnResponse.
// A subclass builds its request in OnConnected (after the base has emptied it), sends it
// and consumes the response. A response with a negative or absurd "content-length" closes
// the connection with a logged reason, as do a status or header line, a header block or a
// count of header lines beyond the packet reader's limits; a header line without a colon is
// skipped. Main thread only.
class HttpConnection : public ConnectionEx {
public:
    enum ResponseState : std::uint32_t {
        kWaitingForStatus = 0,
        kReadingHeaders = 1,
        kReadingBody = 2,
        kResponseComplete = 3,
    };

    // Copies the request in and sends it; the flush's result.
    bool SendRequest(const HttpRequest& request);
    // Sends the member request.
    bool SendRequest();
    // "\r\n" line ends for the request (and the response's text form).
    void SetCRLF(bool crlf);

    [[nodiscard]] std::uint32_t ResponseStateValue() const { return responseState; }

    void OnConnected() override;
    void OnClosed() override;
    void OnDataReceived() override;
    bool OnHeadersComplete() override;
    bool OnHeader(const std::string& name, const std::string& value) override;

    virtual bool OnResponse(HttpResponse& response);
    virtual void OnResponseProgress(std::int64_t received, std::int64_t total);

protected:
    std::uint32_t responseState = kWaitingForStatus;
    HttpRequest request;
    HttpResponse response;

private:
    void Fail(const char* reason);
    // Reads header lines, skipping any without a colon; true when the body is to be read.
    bool ReadResponseHeaders();

    std::int32_t bodyLength_ = 0;
    // Bytes of the names and values of this response's headers so far, and their lines.
    std::size_t headerBytes_ = 0;
    std::size_t headerLines_ = 0;
    bool failed_ = false;
};

} // namespace fwk
