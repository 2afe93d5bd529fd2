/*
 * Carries one HTTP exchange over a libcurl handle and offers the response as a stream. open() sets
 * the handle up from the message and gives it to a run loop; libcurl then calls back with header
 * lines and body pieces and asks for the request body. A body piece goes straight to the client
 * when it can take it, otherwise into a buffer that dispatchEvents() announces later, and the
 * client fetches bytes with read(). The transfer pauses while the stream is unscheduled or its
 * buffer is full. While inCallback_ is set, calls that would change the transfer are held back,
 * because libcurl is still on the stack.
 */
#include "support/webrequests/WRReadStream.h"

#include "support/webrequests/WRHTTPUtilities.h"
#include "support/webrequests/WRInputStream.h"
#include "support/webrequests/WRRunLoop.h"

#include "platform/dispatch/TaskGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace webrequests {
namespace {

// Received bytes waiting to be read; above this the transfer waits for the reader.
constexpr std::size_t kBufferLimit = 4 * 1024 * 1024;

// describe() stores the result beside the error, which lets the request tell a failed TLS setup
// from other broken transfers.
bool isTlsFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return true;
    default:
        return false;
    }
}

// A header field as it may go on the wire: a token name, a value without line breaks.
bool validName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // Bytes are compared unsigned, so the result doesn't depend on whether char is signed. "X-Id"
    // passes; "X Id" and names with non-ASCII bytes don't, and configure() leaves such fields out.
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == ':' || c == '(' || c == ')' || c == ',' || c == ';' ||
            c == '<' || c == '>' || c == '@' || c == '[' || c == ']' || c == '\\' || c == '"' ||
            c == '/' || c == '?' || c == '=' || c == '{' || c == '}') {
            return false;
        }
    }
    return true;
}

// Cuts at the first line break, so a value can't start a header line of its own: "a\r\nB: c"
// becomes "a".
std::string lineValue(std::string_view value) {
    return std::string(value.substr(0, value.find_first_of("\r\n")));
}

// When memory runs out libcurl returns null and leaves the old list as it was. Keeping the old
// pointer loses one line, not the whole list. The text is copied, so line may be a temporary.
curl_slist* append(curl_slist* list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    return grown != nullptr ? grown : list;
}

// An IPv6 address needs brackets before a port can follow: "::1" becomes "[::1]", while a name
// stays as it is. The host must come without brackets.
std::string hostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The transfer engine calls back through C: nothing may be thrown through it. A callback that
// fails is reported and gives the engine the answer that ends the transfer, which then fails
// the request like any broken transfer.
template <class Result, class Body>
Result guardedCallback(const char* doing, Result failed, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        platform::reportTaskFailure(doing);
    }
    return failed;
}

} // namespace

// The stream hands out shared pointers to itself, in open() and dispatchEvents() among others, so
// it has to be owned by a shared_ptr from the start.
std::shared_ptr<WRReadStream> WRReadStream::create(WRHTTPMessage message,
                                                   std::shared_ptr<WRInputStream> body,
                                                   std::uint64_t bodyLength) {
    return std::shared_ptr<WRReadStream>(
        new WRReadStream(std::move(message), std::move(body), bodyLength));
}

WRReadStream::WRReadStream(WRHTTPMessage message, std::shared_ptr<WRInputStream> body,
                           std::uint64_t bodyLength)
    : message_(std::move(message)), body_(std::move(body)), bodyLength_(bodyLength) {
    // May be null; open() then refuses.
    easy_ = WRCurl::takeHandle();
}

WRReadStream::~WRReadStream() {
    // The handle must leave the loop before it is given back. libcurl only points to the two
    // header lists, so they are freed last.
    if (added_ && loop_ != nullptr) {
        loop_->removeTransfer(easy_);
    }
    // Out of the engine now: the handle serves a later transfer.
    WRCurl::giveBackHandle(easy_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(proxyHeaders_);
}

// Takes effect only before open(), since configure() reads these once.
void WRReadStream::setClientIdentity(std::optional<WRClientIdentity> identity,
                                     std::vector<std::string> extraCertificatesPem) {
    identity_ = std::move(identity);
    extraCertificates_ = std::move(extraCertificatesPem);
}

// Such a transfer starts with a CONNECT to the proxy, so the proxy's own response header may come
// before the server's. A SOCKS proxy sends no HTTP header and isn't counted.
bool WRReadStream::tunnelled() const {
    return proxy_.kind == WRStreamProxy::Kind::HTTP &&
           message_.url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
}

// Copies the stream's settings into the handle. open() calls it once, before the loop gets the
// transfer, so later changes to the message or proxy have no effect.
void WRReadStream::configure() {
    WRCurl::prepare(easy_);
    // User names and passwords in the URL are the request's business, not the transport's.
    QUrl url = message_.url;
    url.setUserInfo(QString());
    url.setFragment(QString());
    urlText_ = url.toString(QUrl::FullyEncoded).toStdString();
    curl_easy_setopt(easy_, CURLOPT_URL, urlText_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary response, for the request to handle.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    // A compressed body is handed over as it was sent, while the next option has chunked framing
    // taken off.
    curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    // Keeps libcurl from using signals for its timeouts, which doesn't go with several threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes here while the transfer runs, so the buffer has to be a member; describe()
    // adds its text to the error.
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION,
                     message_.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // The connection pool of the request class decides about reuse.
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, reusesConnection_ ? 0L : 1L);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, forbidsReuse_ ? 1L : 0L);
    // 86400 seconds are one day. libcurl's much shorter default would refuse idle connections that
    // the pool still wants to reuse.
    curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, 86400L);

    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &WRReadStream::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &WRReadStream::onWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

    // A body of length 0 counts as none, so an empty POST takes the last branch below and never
    // asks onRead() for bytes.
    const bool hasBody = body_ != nullptr && bodyLength_ > 0;
    if (message_.method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        // The POST option makes libcurl send a body; for another method only the verb is replaced.
        // A PUT of 10 bytes thus goes out as PUT with exactly those 10 bytes read through
        // onRead().
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &WRReadStream::onRead);
        curl_easy_setopt(easy_, CURLOPT_READDATA, this);
        // libcurl may have to send the body again, for example when a reused connection turns out
        // to be dead; onSeek() then goes back to its start.
        curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &WRReadStream::onSeek);
        curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
        if (message_.method != "POST") {
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, message_.method.c_str());
        }
    } else if (message_.method != "GET") {
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, message_.method.c_str());
    }

    // Exactly the message's fields: the transport adds none of its defaults but "Host" (and
    // "Content-Length" when the message has none).
    const bool tunnel = tunnelled();
    for (const auto& [name, value] : message_.headers.fields()) {
        if (!validName(name)) {
            continue;
        }
        const std::string clean = lineValue(value);
        // A bare "Name:" tells libcurl to drop the field; "Name;" is its form for sending one with
        // an empty value.
        const std::string line = clean.empty() ? name + ";" : name + ": " + clean;
        // In a tunnel these credentials belong in the CONNECT request alone. Together with
        // CURLHEADER_SEPARATE below, the separate list keeps them from the server.
        if (tunnel && WRHeaders::sameName(name, "Proxy-Authorization")) {
            proxyHeaders_ = append(proxyHeaders_, line);
        } else {
            headers_ = append(headers_, line);
        }
    }
    if (!message_.headers.contains("Accept")) {
        headers_ = append(headers_, "Accept:");
    }
    // Otherwise libcurl may announce a larger body with "Expect: 100-continue" and hold it back
    // while it waits for the server.
    headers_ = append(headers_, "Expect:");
    // libcurl would label a POST body as form data if the message names no type.
    if (hasBody && !message_.headers.contains("Content-Type")) {
        headers_ = append(headers_, "Content-Type:");
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    curl_easy_setopt(easy_, CURLOPT_PROXYHEADER, proxyHeaders_);

    // No proxy unless the request chose one: the environment's proxy variables are read
    // by the request class, not here.
    proxyText_.clear();
    if (proxy_.kind != WRStreamProxy::Kind::None && !proxy_.host.empty() && proxy_.port > 0) {
        // With socks5h the proxy looks up the host name, so names that only the proxy can resolve
        // work too.
        const char* scheme = proxy_.kind == WRStreamProxy::Kind::SOCKS ? "socks5h://" : "http://";
        proxyText_ = scheme + hostForUrl(proxy_.host) + ":" + std::to_string(proxy_.port);
    }
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxyText_.c_str());

    if (!validates_) {
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (identity_) {
        // One PEM text holds the client's own certificate first and then the rest of the chain,
        // the order TLS expects.
        certificateBlob_ = identity_->certificatePem;
        for (const std::string& pem : extraCertificates_) {
            certificateBlob_ += "\n" + pem;
        }
        // CURL_BLOB_COPY makes libcurl keep its own copy, so these two local structures may go
        // away when the function returns.
        curl_blob certificate{certificateBlob_.data(), certificateBlob_.size(), CURL_BLOB_COPY};
        curl_blob key{identity_->privateKeyPem.data(), identity_->privateKeyPem.size(),
                      CURL_BLOB_COPY};
        curl_easy_setopt(easy_, CURLOPT_SSLCERT_BLOB, &certificate);
        curl_easy_setopt(easy_, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(easy_, CURLOPT_SSLKEY_BLOB, &key);
        curl_easy_setopt(easy_, CURLOPT_SSLKEYTYPE, "PEM");
    }
}

// Works once: a stream without a handle, already running or closed is refused. No body bytes move
// until schedule() has been called as well, since the callbacks pause an unscheduled transfer.
bool WRReadStream::open(WRRunLoop& loop) {
    if (easy_ == nullptr || added_ || closed_) {
        return false;
    }
    if (body_ != nullptr) {
        body_->open();
    }
    configure();
    loop_ = &loop;
    added_ = true;
    loop.addTransfer(easy_, shared_from_this());
    return true;
}

// Dropping the client first means that it hears of nothing more, not even the end. Calling this
// again is harmless to the loop, because added_ is cleared the first time.
void WRReadStream::close() {
    client_ = {};
    closed_ = true;
    if (added_ && loop_ != nullptr) {
        added_ = false;
        if (inCallback_) {
            // No transfer may leave the engine from inside its own callback: after it.
            WRRunLoop* loop = loop_;
            CURL* easy = easy_;
            // The posted task holds the stream. Without that, the last owner could let go before
            // the task runs, and the destructor, finding added_ false, would give back a handle
            // the engine still uses.
            const std::shared_ptr<WRReadStream> self = shared_from_this();
            loop->post([loop, easy, self] { loop->removeTransfer(easy); });
        } else {
            loop_->removeTransfer(easy_);
        }
    }
    if (body_ != nullptr) {
        body_->close();
    }
}

// For a loop that is going away: the pointer is cleared so that neither the destructor nor
// markDirty() reaches it again. A transfer still running is marked as failed, one already done
// keeps its result.
void WRReadStream::detachFromLoop() {
    added_ = false;
    loop_ = nullptr;
    if (!done_) {
        done_ = true;
        failure_ = Failure{WRError{"CurlErrorDomain", CURLE_ABORTED_BY_CALLBACK,
                                   "The transfer's thread ended", nullptr},
                           false, false};
    }
}

// Lets events flow. Marking the stream dirty also brings up what gathered while it was
// unscheduled, such as a header or the end.
void WRReadStream::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    resumeTransfer();
    markDirty();
}

void WRReadStream::unschedule() {
    if (!scheduled_) {
        return;
    }
    scheduled_ = false;
    // Inside a callback the transfer isn't paused from here; onRead() and receive() look at
    // scheduled_ themselves and answer with a pause.
    if (added_ && !inCallback_ && !done_) {
        curl_easy_pause(easy_, CURLPAUSE_ALL);
        paused_ = true;
    }
}

// A no-op unless the transfer is running, scheduled and outside its callbacks, so it can be called
// whenever there might be room again.
void WRReadStream::resumeTransfer() {
    if (!added_ || done_ || inCallback_ || !scheduled_) {
        return;
    }
    // One flag is set by unschedule(), the other by callbacks that answered with a pause; the same
    // call undoes both. They are cleared before it, because a callback run from within it may
    // pause again and set its flag anew.
    if ((paused_ || pausedInCallback_) && bytesAvailable() < kBufferLimit) {
        paused_ = false;
        pausedInCallback_ = false;
        // May hand over held bytes at once, through the write callback.
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
}

void WRReadStream::markDirty() {
    if (loop_ != nullptr) {
        loop_->markDirty(shared_from_this());
    }
}

// Returns at most maxLength bytes, none when nothing is waiting. The span points into the stream's
// or the transfer's own memory, so the caller must use or copy it before more data comes in. With
// 10 bytes left in the buffer, a request for 64 gets those 10.
std::span<const std::uint8_t> WRReadStream::read(std::size_t maxLength) {
    // Buffered bytes are older than a piece handed over in place.
    if (offset_ < buffer_.size()) {
        const std::size_t length = std::min(maxLength, buffer_.size() - offset_);
        const std::span<const std::uint8_t> out(buffer_.data() + offset_, length);
        offset_ += length;
        return out;
    }
    const std::size_t length = std::min(maxLength, direct_.size() - directOffset_);
    const std::span<const std::uint8_t> out = direct_.subspan(directOffset_, length);
    directOffset_ += length;
    return out;
}

bool WRReadStream::deliverDirectly(const std::uint8_t* data, std::size_t size) {
    // With older bytes still in the buffer, this piece has to queue behind them to keep the order;
    // with no client listening it has to be stored.
    if (!scheduled_ || !client_ || closed_ || offset_ < buffer_.size()) {
        return false;
    }
    // The reader takes the piece straight from the transfer's own buffer, one copy less
    // for every body. Whatever the client does to the stream meanwhile waits until the
    // transfer returns (inCallback_).
    direct_ = std::span(data, size);
    directOffset_ = 0;
    inCallback_ = true;
    const std::shared_ptr<WRReadStream> self = shared_from_this();
    // The call below announces the header along with the bytes, so no separate event is needed.
    headerEventPending_ = false;
    // Offers the piece again as long as the client takes some of it, and checks the state each
    // time because the client may close or unschedule the stream.
    while (scheduled_ && client_ && !closed_ && directOffset_ < direct_.size()) {
        const std::size_t before = directOffset_;
        // A copy, since close() called from inside the client empties client_ while it is still
        // running.
        const Client client = client_;
        client(Event::HasBytesAvailable);
        if (directOffset_ == before) {
            break;
        }
    }
    inCallback_ = false;
    // The transfer's buffer is valid only until this callback returns, so what the client left has
    // to be copied now.
    keepRestOfDirectPiece();
    return true;
}

void WRReadStream::keepRestOfDirectPiece() {
    if (directOffset_ < direct_.size()) {
        // Read bytes stay in front of offset_ until the buffer is used up; then it starts again
        // from the beginning.
        if (offset_ == buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
        }
        buffer_.insert(buffer_.end(), direct_.begin() + static_cast<long>(directOffset_),
                       direct_.end());
        markDirty();
    }
    direct_ = {};
    directOffset_ = 0;
}

std::uint64_t WRReadStream::requestBytesWritten() {
    // The handle is asked only while the transfer runs; later calls return the number that
    // transferDone() stored.
    if (added_ && !done_) {
        curl_off_t sent = 0;
        if (curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > 0) {
            bytesWritten_ = static_cast<std::uint64_t>(sent);
        }
    }
    return bytesWritten_;
}

void WRReadStream::completeHeaderBlock() {
    const std::optional<WRHTTPResponseMessage> parsed = WRHTTPResponseMessage::parse(currentBlock_);
    // Interim answers such as 100 Continue are dropped, and so is a block that can't be parsed;
    // the final header follows in a block of its own.
    if (parsed && (parsed->statusCode < 100 || parsed->statusCode >= 200)) {
        // Later blocks replace earlier ones: after a proxy's 200 to CONNECT and a server's 404,
        // the 404 is left.
        lastBlock_ = currentBlock_;
        // Through a tunnel the first block may be the proxy's answer to CONNECT; the
        // exchange's own header is known once its body starts or the transfer ends.
        if (!tunnelled() && !response_) {
            response_ = parsed;
            headerEventPending_ = true;
            markDirty();
        }
    }
    currentBlock_.clear();
}

// Settles the response for tunnelled transfers, at the first body byte or at the end. It does
// nothing once there is a response, so both places may call it.
void WRReadStream::adoptLastHeaderBlock() {
    if (!response_ && !lastBlock_.empty()) {
        response_ = WRHTTPResponseMessage::parse(lastBlock_);
        headerEventPending_ = true;
    }
}

std::size_t WRReadStream::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    return guardedCallback("reading an HTTP response header", std::size_t{0}, [&] {
        auto* stream = static_cast<WRReadStream*>(self);
        const std::size_t total = size * count;
        if (stream->bodyStarted_) {
            return total; // trailers after a chunked body
        }
        stream->currentBlock_.append(data, total);
        // 1 MiB for one block. Any return value other than the size handed over makes libcurl end
        // the transfer.
        if (stream->currentBlock_.size() > 1024 * 1024) {
            return std::size_t{0}; // a header beyond reason fails the transfer
        }
        const std::string_view line(data, total);
        // libcurl passes one whole header line at a time, so the blank line that closes a block
        // arrives alone.
        if (line == "\r\n" || line == "\n") {
            stream->completeHeaderBlock();
        }
        return total;
    });
}

std::size_t WRReadStream::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* stream = static_cast<WRReadStream*>(self);
    return guardedCallback("receiving an HTTP response body", std::size_t{0}, [&] {
        // Needed besides the outer guard: if inCallback_ stayed set, resumeTransfer() would refuse
        // from then on and close() would keep postponing. The exception goes on to the guard,
        // which reports it and ends the transfer.
        try {
            return stream->receive(data, size * count);
        } catch (...) {
            // Out of the transfer's callback, whatever the piece handed over was doing.
            stream->inCallback_ = false;
            stream->direct_ = {};
            stream->directOffset_ = 0;
            throw;
        }
    });
}

std::size_t WRReadStream::receive(char* data, std::size_t total) {
    // Before any body byte, so the client finds the response in place at its first event.
    adoptLastHeaderBlock();
    bodyStarted_ = true;
    if (closed_) {
        return 0; // ends the transfer: nobody reads any more
    }
    // libcurl keeps a piece answered with a pause and delivers it again after the resume, so
    // nothing may be stored here. The limit is checked before a piece is added, so the buffer can
    // pass it by one piece.
    if (!scheduled_ || bytesAvailable() >= kBufferLimit) {
        pausedInCallback_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (deliverDirectly(reinterpret_cast<const std::uint8_t*>(data), total)) {
        return total;
    }
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > kBufferLimit) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(offset_));
        offset_ = 0;
    }
    buffer_.insert(buffer_.end(), reinterpret_cast<std::uint8_t*>(data),
                   reinterpret_cast<std::uint8_t*>(data) + total);
    markDirty();
    return total;
}

std::size_t WRReadStream::onRead(char* data, std::size_t size, std::size_t count, void* self) {
    auto* stream = static_cast<WRReadStream*>(self);
    return guardedCallback("sending an HTTP request body", std::size_t{CURL_READFUNC_ABORT}, [&] {
        if (!stream->scheduled_) {
            stream->pausedInCallback_ = true;
            return std::size_t{CURL_READFUNC_PAUSE};
        }
        // Should reading the body lead to close() on this stream, the removal is put off until
        // libcurl has returned.
        stream->inCallback_ = true;
        long got = -1;
        try {
            got = stream->body_->read(reinterpret_cast<std::uint8_t*>(data), size * count);
        } catch (...) {
            stream->inCallback_ = false;
            throw;
        }
        stream->inCallback_ = false;
        if (got < 0) {
            return std::size_t{CURL_READFUNC_ABORT};
        }
        // Zero bytes would tell libcurl that the body is complete. If the stream was unscheduled
        // during the read it means "not now", so the transfer pauses instead.
        if (!stream->scheduled_ && got == 0) {
            stream->pausedInCallback_ = true;
            return std::size_t{CURL_READFUNC_PAUSE};
        }
        return static_cast<std::size_t>(got);
    });
}

int WRReadStream::onSeek(void* self, curl_off_t offset, int origin) {
    return guardedCallback("rewinding an HTTP request body", int{CURL_SEEKFUNC_FAIL}, [&] {
        auto* stream = static_cast<WRReadStream*>(self);
        // Only a return to the very start is supported. CANTSEEK tells libcurl that seeking isn't
        // possible, while FAIL, for a rewind that didn't work, fails the transfer.
        if (offset != 0 || origin != SEEK_SET || stream->body_ == nullptr) {
            return int{CURL_SEEKFUNC_CANTSEEK};
        }
        return stream->body_->rewind() ? int{CURL_SEEKFUNC_OK} : int{CURL_SEEKFUNC_FAIL};
    });
}

// Turns a libcurl result into the request's error: the general text, then the detail from the
// error buffer if there is any. It asks the handle for more, so it has to run while the handle
// still holds this transfer.
WRReadStream::Failure WRReadStream::describe(CURLcode result) const {
    std::string text = curl_easy_strerror(result);
    if (errorBuffer_[0] != '\0') {
        text += ": ";
        text += errorBuffer_;
    }
    Failure failure{WRError{"CurlErrorDomain", static_cast<long long>(result), text, nullptr},
                    isTlsFailure(result), false};
    long systemError = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &systemError);
    long connectCode = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // The server closed the connection without sending a single byte of an answer.
    if (result == CURLE_GOT_NOTHING) {
        failure.connectionLost = true;
    } else if ((result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR) && connectCode < 300 &&
               (systemError == 0 || systemError == EPIPE || systemError == ECONNRESET ||
                systemError == ENOTCONN)) {
        // A connection that broke in use, as opposed to a proxy that refused the tunnel:
        // ECONNRESET with connect code 0 or 200 counts, the same error after a 407 doesn't.
        failure.connectionLost = true;
    }
    if (systemError != 0) {
        failure.error.underlying = std::make_shared<const WRError>(posixError(int(systemError)));
    }
    return failure;
}

// The loop's report that libcurl has finished. What the handle knows is read out before it leaves
// the engine; the client hears of the end later, from dispatchEvents().
void WRReadStream::transferDone(CURLcode result) {
    done_ = true;
    adoptLastHeaderBlock();
    if (result != CURLE_OK) {
        long connectCode = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        // A proxy that refuses the tunnel until it gets credentials answers like a server: the
        // request reads that answer and decides.
        const bool proxyChallenge = connectCode == 407 && response_ && response_->statusCode == 407;
        // Leaving failure_ unset makes the 407 end like any complete response.
        if (!proxyChallenge) {
            failure_ = describe(result);
        }
    }
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy_, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
        socket != CURL_SOCKET_BAD) {
        socket_ = WRCurl::identify(socket);
    }
    curl_off_t sent = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > 0) {
        bytesWritten_ = static_cast<std::uint64_t>(sent);
    }
    // added_ is cleared first, so that neither close() nor the destructor removes the handle a
    // second time.
    if (added_ && loop_ != nullptr) {
        added_ = false;
        markDirty();
        loop_->removeTransfer(easy_);
    }
}

void WRReadStream::dispatchEvents() {
    // The client may let go of the last outside reference during an event; this one keeps the
    // stream alive until the function ends.
    const std::shared_ptr<WRReadStream> self = shared_from_this();
    while (scheduled_ && client_ && !closed_ && (headerEventPending_ || hasBytesAvailable())) {
        const std::size_t before = bytesAvailable();
        const bool headerEvent = headerEventPending_;
        headerEventPending_ = false;
        const Client client = client_;
        client(Event::HasBytesAvailable);
        // A client that took nothing would be called forever, so the loop stops. After a header
        // event it gets one more call, as it may have looked only at the header.
        if (!headerEvent && bytesAvailable() == before) {
            break; // the reader takes no more now
        }
    }
    // The client may have made room in the buffer. Resuming can bring in new bytes at once, which
    // is why the end is checked only afterwards.
    resumeTransfer();
    if (done_ && !endDelivered_ && scheduled_ && client_ && !closed_ && !hasBytesAvailable()) {
        // Set before the call, so that the end is reported once even if the client causes another
        // dispatch. It waits until all bytes are read, errors included, so a broken transfer still
        // hands over what arrived.
        endDelivered_ = true;
        const Client client = client_;
        client(failure_ ? Event::ErrorOccurred : Event::EndEncountered);
    }
}

} // namespace webrequests
