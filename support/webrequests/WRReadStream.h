#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/CompressionError.h"
#include "support/webrequests/WRCurl.h"
#include "support/webrequests/WRHTTPMessage.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace webrequests {

class WRInputStream;
class WRRunLoop;

// The proxy a stream goes through.
struct WRStreamProxy {
    enum class Kind { None, HTTP, SOCKS };
    Kind kind = Kind::None;
    std::string host;
    int port = 0;
};

// A client certificate with its key, both PEM, and further certificates of its chain.
struct WRClientIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

// One HTTP exchange on the wire: the request message (and its body, from a body stream) sent
// through a transfer of the loop it opens on, the response's header and body handed to one
// client through three events, as the request class reads them. Used on its loop's thread
// only.
class WRReadStream final : public std::enable_shared_from_this<WRReadStream> {
public:
    enum class Event { HasBytesAvailable, ErrorOccurred, EndEncountered };
    using Client = std::function<void(Event)>;

    // How a failed transfer failed.
    struct Failure {
        WRError error;
        bool tls = false;            // the TLS handshake or the certificate failed
        bool connectionLost = false; // the connection broke (closed, reset, nothing received)
    };

    // The body stream (may be null) is read for bodyLength bytes.
    [[nodiscard]] static std::shared_ptr<WRReadStream>
    create(WRHTTPMessage message, std::shared_ptr<WRInputStream> body, std::uint64_t bodyLength);

    ~WRReadStream();
    WRReadStream(const WRReadStream&) = delete;
    WRReadStream& operator=(const WRReadStream&) = delete;

    // Settings, before open().
    void setProxy(WRStreamProxy proxy) { proxy_ = std::move(proxy); }
    void setValidatesSecureCertificate(bool validates) { validates_ = validates; }
    void setClientIdentity(std::optional<WRClientIdentity> identity,
                           std::vector<std::string> extraCertificatesPem);
    // False asks for a connection of its own, never one from the cache.
    void setReusesConnection(bool reuses) { reusesConnection_ = reuses; }
    // True closes the connection after the exchange, so that no later one takes it.
    void setForbidsReuse(bool forbids) { forbidsReuse_ = forbids; }

    // Starts the transfer on the loop; false when it could not be started.
    bool open(WRRunLoop& loop);
    // Stops a running transfer; the stream delivers no more events.
    void close();

    // The client gets the events while the stream is scheduled. An empty client stops them.
    void setClient(Client client) { client_ = std::move(client); }
    // Unscheduled, the stream neither delivers events nor takes bytes from the network.
    void schedule();
    void unschedule();
    [[nodiscard]] bool isScheduled() const { return scheduled_; }

    // The bytes received and not read yet.
    [[nodiscard]] std::size_t bytesAvailable() const {
        return buffer_.size() - offset_ + (direct_.size() - directOffset_);
    }
    [[nodiscard]] bool hasBytesAvailable() const { return bytesAvailable() > 0; }
    // Up to maxLength received bytes; they stay valid until the next read or the end of the
    // current event.
    [[nodiscard]] std::span<const std::uint8_t> read(std::size_t maxLength);

    // The response header once it is complete.
    [[nodiscard]] const std::optional<WRHTTPResponseMessage>& responseHeader() const {
        return response_;
    }
    // Request body bytes written so far.
    [[nodiscard]] std::uint64_t requestBytesWritten();
    [[nodiscard]] const std::optional<Failure>& failure() const { return failure_; }
    [[nodiscard]] bool isTransferDone() const { return done_; }
    // The connection the exchange used, once it is done (none when it was closed).
    [[nodiscard]] const std::optional<WRCurl::SocketId>& socket() const { return socket_; }
    [[nodiscard]] const WRHTTPMessage& message() const { return message_; }

    // For the run loop.
    void transferDone(CURLcode result);
    void dispatchEvents();
    // The loop ends while the transfer runs: the stream fails when it is next read.
    void detachFromLoop();

private:
    WRReadStream(WRHTTPMessage message, std::shared_ptr<WRInputStream> body,
                 std::uint64_t bodyLength);

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    // The body of onWrite: what the transfer hands over goes to the reader or the buffer.
    std::size_t receive(char* data, std::size_t total);
    static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);

    [[nodiscard]] bool tunnelled() const;
    void configure();
    void completeHeaderBlock();
    void adoptLastHeaderBlock();
    void markDirty();
    void resumeTransfer();
    // Gives a piece of the body to the client at once; false when it must wait in the buffer.
    bool deliverDirectly(const std::uint8_t* data, std::size_t size);
    // Keeps what the client left of a piece delivered in place.
    void keepRestOfDirectPiece();
    [[nodiscard]] Failure describe(CURLcode result) const;

    WRHTTPMessage message_;
    std::shared_ptr<WRInputStream> body_;
    std::uint64_t bodyLength_ = 0;
    WRStreamProxy proxy_;
    bool validates_ = true;
    std::optional<WRClientIdentity> identity_;
    std::vector<std::string> extraCertificates_;
    bool reusesConnection_ = true;
    bool forbidsReuse_ = false;

    CURL* easy_ = nullptr;
    WRRunLoop* loop_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_slist* proxyHeaders_ = nullptr;
    std::string urlText_;
    std::string proxyText_;
    std::string certificateBlob_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    bool added_ = false;
    bool closed_ = false;

    Client client_;
    bool scheduled_ = false;
    bool pausedInCallback_ = false;
    bool paused_ = false;
    bool inCallback_ = false;
    bool headerEventPending_ = false;
    bool endDelivered_ = false;
    bool done_ = false;
    bool bodyStarted_ = false;

    std::string currentBlock_;
    std::string lastBlock_;
    std::optional<WRHTTPResponseMessage> response_;
    Bytes buffer_;
    std::size_t offset_ = 0;
    // A piece the transfer hands over, read in place while the client takes it.
    std::span<const std::uint8_t> direct_;
    std::size_t directOffset_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::optional<Failure> failure_;
    std::optional<WRCurl::SocketId> socket_;
};

} // namespace webrequests
