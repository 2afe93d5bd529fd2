/*
 * Drives one HTTP exchange as a state machine over whatever bytes have arrived: status line,
 * headers, body, then OnResponse. OnDataReceived resumes in the state the previous receive left,
 * and OnHeadersComplete, called from inside the header reader, picks the state that follows the
 * headers. A body with a content-length is complete at that count; without one, OnClosed delivers
 * it. Fail latches failed_, so later input is discarded and the close delivers nothing.
 */
#include "core/connection/HttpConnection.h"

#include "core/connection/WireLimits.h"
#include "support/logging/VxLog.h"

#include <algorithm>

namespace fwk {

bool HttpConnection::SendRequest(const HttpRequest& next) {
    request = next;
    return SendRequest();
}

bool HttpConnection::SendRequest() {
    output += request.Serialise();
    return FlushOutput();
}

void HttpConnection::SetCRLF(bool crlf) {
    request.SetCRLF(crlf);
    response.SetCRLF(crlf);
}

void HttpConnection::OnConnected() {
    ConnectionEx::OnConnected();
    responseState = kWaitingForStatus;
    failed_ = false;
    // Replacing the request would lose the line-end choice made through SetCRLF, so it is carried
    // over.
    const bool crlf = request.IsCRLF();
    request = HttpRequest();
    request.SetCRLF(crlf);
}

void HttpConnection::OnClosed() {
    // The state is reset before the base handler runs; the old value is kept to tell whether a
    // body was being read.
    const std::uint32_t was = responseState;
    responseState = kWaitingForStatus;
    ConnectionEx::OnClosed();
    // Without a content-length the close is the normal end of the body. With one, a close in
    // mid-body means the body is short, and it is not delivered.
    if (was == kReadingBody && !failed_ && !response.HasHeader("content-length")) {
        OnResponse(response);
    }
    failed_ = false;
}

void HttpConnection::OnDataReceived() {
    if (failed_) {
        input.Clear();
        return;
    }
    if (responseState == kWaitingForStatus) {
        std::string line;
        if (!ReadLine(line)) {
            // No line feed is buffered, so the size is that of an unfinished line; the limit keeps
            // it from growing without end.
            if (input.size() > vexilon::kMaxLineLength) {
                Fail("status line too long");
            }
            return;
        }
        const bool crlf = response.IsCRLF();
        response = HttpResponse();
        response.SetCRLF(crlf);
        response.command = std::move(line);
        headerBytes_ = 0;
        headerLines_ = 0;
        responseState = kReadingHeaders;
    }
    // The states are tested in sequence, not as alternatives, because one receive may hold the
    // status line, the headers and the body together.
    if (responseState == kReadingHeaders && !ReadResponseHeaders()) {
        return;
    }
    if (responseState != kReadingBody) {
        return;
    }
    if (!response.HasHeader("content-length")) {
        // The body ends when the server closes.
        const std::string_view rest = input.View();
        // Checked before the append, so the stored body never exceeds the limit.
        if (response.body.size() + rest.size() >
            static_cast<std::size_t>(vexilon::kMaxBodyLength)) {
            Fail("response body too long");
            return;
        }
        response.body.append(rest);
        input.Clear();
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(bodyLength_);
    const std::string_view available = input.View();
    // The inner min keeps the unsigned subtraction from wrapping. With 10 wanted, 4 stored and 20
    // available, take is 6 and 14 bytes stay in the input.
    const std::size_t take =
        std::min(wanted - std::min(wanted, response.body.size()), available.size());
    response.body.append(available.substr(0, take));
    input.Consume(take);
    // Also runs when nothing was added, as when a receive ends right after the headers.
    OnResponseProgress(static_cast<std::int64_t>(response.body.size()), bodyLength_);
    if (response.body.size() >= wanted) {
        // Set before the hook, so that OnResponse already sees the finished state.
        responseState = kResponseComplete;
        OnResponse(response);
    }
}

bool HttpConnection::ReadResponseHeaders() {
    for (;;) {
        const HeaderStop stop = ReadHeaderLines();
        if (failed_) {
            return false;
        }
        switch (stop) {
        case HeaderStop::BadLine:
            // A line without a colon carries no header: it is skipped, and the lines behind
            // it are read now rather than on a receive that might never come.
            VX_LOG(logging::kLogWarning, "Skipping a response header line without a colon");
            continue;
        case HeaderStop::NeedMore:
            if (input.size() > vexilon::kMaxLineLength) {
                Fail("header line too long");
            }
            return false;
        case HeaderStop::Refused:
            return false;
        case HeaderStop::Complete:
            // An empty body was already delivered by OnHeadersComplete, which left
            // kResponseComplete; then there is nothing more to read.
            return responseState == kReadingBody;
        }
        return false;
    }
}

bool HttpConnection::OnHeadersComplete() {
    if (!response.HasHeader("content-length")) {
        responseState = kReadingBody;
        return true;
    }
    const std::int32_t length = response.GetHeaderInt("content-length");
    // The range check comes before the length is cast to size_t, where a negative value would turn
    // into a huge one.
    if (length < 0 || length > vexilon::kMaxBodyLength) {
        VX_LOG(logging::kLogError, "Bad content-length \"%s\"",
               response.GetHeader("content-length").c_str());
        Fail("bad content-length");
        return false;
    }
    bodyLength_ = length;
    if (length == 0) {
        responseState = kResponseComplete;
        // Delivered from here because no further bytes need arrive to trigger it.
        OnResponse(response);
        return true;
    }
    // The reserve is capped so that a length merely announced cannot force a large allocation;
    // beyond the cap the body grows as bytes arrive.
    response.body.reserve(std::min(static_cast<std::size_t>(length), vexilon::kInitialBodyReserve));
    responseState = kReadingBody;
    return true;
}

bool HttpConnection::OnHeader(const std::string& name, const std::string& value) {
    // Runs over the whole header block and restarts at each status line; colons and line ends are
    // not counted.
    headerBytes_ += name.size() + value.size();
    if (headerBytes_ > vexilon::kMaxHeaderBytes) {
        Fail("header block too long");
        return false;
    }
    if (++headerLines_ > vexilon::kMaxHeaderLines) {
        Fail("too many header lines");
        return false;
    }
    response.SetHeader(name, value);
    return true;
}

bool HttpConnection::OnResponse(HttpResponse& /*response*/) {
    return true;
}

void HttpConnection::OnResponseProgress(std::int64_t /*received*/, std::int64_t /*total*/) {}

void HttpConnection::Fail(const char* reason) {
    VX_LOG(logging::kLogError, "Closing the connection to %s: %s", PeerHost().c_str(), reason);
    // The state is settled before Disconnect, so a close handler running inside it finds failed_
    // set and no body under way.
    failed_ = true;
    responseState = kWaitingForStatus;
    input.Clear();
    Disconnect();
}

} // namespace fwk
