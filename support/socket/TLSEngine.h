#pragma once

#include "support/socket/TLSSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ssl_st;

namespace socketlib {

// Where the TLS layer gets and puts its encrypted bytes: the socket's own read and write paths.
// Each call has the length in/out (bytes wanted or offered in, bytes moved out) and answers a
// TLS status: kNoError when all moved, kWouldBlock, or kClosedAbort.
class TLSTransport {
public:
    virtual ~TLSTransport() = default;
    virtual int sslReadWithBuffer(std::uint8_t* buffer, std::size_t& length) = 0;
    virtual int sslWriteWithBuffer(const std::uint8_t* buffer, std::size_t& length) = 0;
    // Whether the calling code runs where the transport's state lives.
    [[nodiscard]] virtual bool isOnTransportQueue() const = 0;
};

// One TLS session over a TLSTransport, on OpenSSL. Every result is a TLS status (TLSStatus.h).
// Used from one thread at a time; the transport's calls happen inside these methods.
class TLSEngine final {
public:
    // Creates the session for the client or the server side and applies the settings in their
    // order; on failure returns nullptr with the text of the step that failed.
    [[nodiscard]] static std::unique_ptr<TLSEngine>
    create(const TLSSettings& settings, TLSTransport& transport, std::string& failure);
    ~TLSEngine();

    TLSEngine(const TLSEngine&) = delete;
    TLSEngine& operator=(const TLSEngine&) = delete;

    // One step of the handshake: kNoError once it is complete.
    [[nodiscard]] int handshake();
    // Whether a handshake step that would block waits for bytes from the peer (else to send).
    [[nodiscard]] bool wantsRead() const;
    // Decrypts into the buffer until n bytes have come (kNoError) or a step does not succeed;
    // `got` says how many came either way.
    [[nodiscard]] int read(std::uint8_t* buffer, std::size_t n, std::size_t& got);
    // Encrypts and sends one piece. kWouldBlock means the piece is taken but not all sent: call
    // again with the same bytes to push it out.
    [[nodiscard]] int write(const std::uint8_t* buffer, std::size_t n);
    // Decrypted bytes held back for the next read.
    [[nodiscard]] std::size_t bufferedPlainBytes() const;
    // Tells the peer that the session ends, when the session is in a state to say so.
    void close();

    [[nodiscard]] ssl_st* context() const noexcept { return ssl_; }
    [[nodiscard]] TLSTransport& transport() const noexcept { return transport_; }

    // What certificate checks may overlook; read by the verification step.
    struct Leniency {
        bool anyRoot = false;
        bool expiredRoots = false;
        bool expiredCertificates = false;
    };
    [[nodiscard]] const Leniency& leniency() const noexcept { return leniency_; }

private:
    TLSEngine(TLSTransport& transport, ssl_st* ssl);
    [[nodiscard]] int statusOf(int result);

    TLSTransport& transport_;
    ssl_st* ssl_ = nullptr;
    Leniency leniency_;
    // After a fatal failure the session must not be used for a closing message.
    bool failed_ = false;
};

} // namespace socketlib
