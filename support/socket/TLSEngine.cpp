/*
 * Runs one TLS session over a transport that owns the descriptor, using OpenSSL. TLSEngine::create
 * turns the settings into a configured session and joins it to the transport through a custom BIO,
 * whose callbacks fetch and send the encrypted bytes. Handshake, read and write then call OpenSSL
 * and turn its results into status codes through statusOf, where kWouldBlock means to try again
 * later. The library context and the BIO method are shared by the sessions; certificate leniency
 * belongs to each engine. Calls that move data must run on the transport's queue.
 */
#include "support/socket/TLSEngine.h"

#include "support/socket/SocketFailure.h"
#include "support/socket/TLSStatus.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace socketlib {

namespace {

using namespace tlsstatus;

// These deleters let unique_ptr release OpenSSL objects with the matching function, so the early
// returns in the loaders below leak nothing.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* x509) const { X509_free(x509); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// The BIO reads the vector's memory in place, so the bytes must outlive it. Empty input, or input
// longer than an int can express, gives null, which the loaders treat as nothing to parse.
BioPtr memoryBio(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// PEM first, then DER.
X509Ptr loadCertificate(const std::vector<std::uint8_t>& bytes) {
    if (auto bio = memoryBio(bytes)) {
        if (X509* pem = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            return X509Ptr(pem);
        }
    }
    // A fresh BIO is needed because the PEM attempt has already consumed the first one.
    if (auto bio = memoryBio(bytes)) {
        return X509Ptr(d2i_X509_bio(bio.get(), nullptr));
    }
    return nullptr;
}

// Works like loadCertificate, PEM before DER, and returns null if neither form parses. The errors
// a failed PEM attempt leaves in OpenSSL's queue are cleared at the end of create.
KeyPtr loadPrivateKey(const std::vector<std::uint8_t>& bytes) {
    if (auto bio = memoryBio(bytes)) {
        if (EVP_PKEY* pem = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)) {
            return KeyPtr(pem);
        }
    }
    if (auto bio = memoryBio(bytes)) {
        return KeyPtr(d2i_PrivateKey_bio(bio.get(), nullptr));
    }
    return nullptr;
}

KeyPtr loadDiffieHellmanParameters(const std::vector<std::uint8_t>& bytes) {
    KeyPtr key;
    if (auto bio = memoryBio(bytes)) {
        key.reset(PEM_read_bio_Parameters(bio.get(), nullptr));
    }
    if (!key) {
        if (auto bio = memoryBio(bytes)) {
            key.reset(d2i_KeyParams_bio(EVP_PKEY_DH, nullptr, bio.get()));
        }
    }
    // PEM parameters can describe other key types, such as elliptic curves. Those are dropped, so
    // the caller gets either Diffie-Hellman parameters or null.
    if (key && EVP_PKEY_is_a(key.get(), "DH") != 1) {
        key.reset();
    }
    return key;
}

// The socket's read and write paths as an OpenSSL BIO. The BIO's data is the engine.
TLSTransport& transportOf(BIO* bio) {
    auto* engine = static_cast<TLSEngine*>(BIO_get_data(bio));
    TLSTransport& transport = engine->transport();
    // OpenSSL runs BIO callbacks inside the engine call that needs the bytes, so this checks that
    // the engine itself was called on the right queue.
    if (!transport.isOnTransportQueue()) {
        fail("TLS callback off the socket queue");
    }
    return transport;
}

// Translates the transport's in-out length and status into OpenSSL's convention: 1 with a byte
// count above zero, or 0. After a 0, the retry flag is what separates waiting from a broken
// stream.
int bioRead(BIO* bio, char* data, std::size_t length, std::size_t* readBytes) {
    // A retry flag left from an earlier call would make a closed transport look like one that is
    // only waiting.
    BIO_clear_retry_flags(bio);
    std::size_t moved = length;
    const int status =
        transportOf(bio).sslReadWithBuffer(reinterpret_cast<std::uint8_t*>(data), moved);
    *readBytes = moved;
    // Delivered bytes outrank the status. If 5 were wanted and 3 came with kWouldBlock, this
    // reports 3 as success and OpenSSL asks again for the other 2.
    if (moved > 0) {
        return 1;
    }
    if (status == kWouldBlock) {
        BIO_set_retry_read(bio);
    }
    return 0;
}

int bioWrite(BIO* bio, const char* data, std::size_t length, std::size_t* written) {
    BIO_clear_retry_flags(bio);
    std::size_t moved = length;
    const int status =
        transportOf(bio).sslWriteWithBuffer(reinterpret_cast<const std::uint8_t*>(data), moved);
    *written = moved;
    // A partial send counts as success too; OpenSSL then offers the remainder, and that call meets
    // the full descriptor and sets the retry flag.
    if (moved > 0) {
        return 1;
    }
    if (status == kWouldBlock) {
        BIO_set_retry_write(bio);
    }
    return 0;
}

// OpenSSL flushes the BIO while sending handshake messages and takes a result of 0 as a failure,
// so this one command has to succeed.
long bioControl(BIO*, int command, long, void*) {
    // Every byte goes straight to the transport: there is never anything to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// OpenSSL refuses to read or write through a BIO that is not marked as initialised.
int bioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* transportMethod() {
    // Made once and kept for the life of the process.
    static BIO_METHOD* const method = [] {
        // A failed allocation is kept as well: the static is set once, so create then reports the
        // null method each time.
        BIO_METHOD* made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "DispatchSocket");
        if (made != nullptr) {
            BIO_meth_set_read_ex(made, &bioRead);
            BIO_meth_set_write_ex(made, &bioWrite);
            BIO_meth_set_ctrl(made, &bioControl);
            BIO_meth_set_create(made, &bioCreate);
        }
        return made;
    }();
    return method;
}

// One library context for every session: what differs between sockets is set per session.
SSL_CTX* sharedContext() {
    static SSL_CTX* const context = [] {
        // TLS_method serves both roles; create picks the client or the server side for each
        // session.
        SSL_CTX* made = SSL_CTX_new(TLS_method());
        if (made != nullptr) {
            // The system's trust store; without one nothing is trusted, which verification
            // then reports.
            SSL_CTX_set_default_verify_paths(made);
            // Sessions are never resumed: one made under one socket's settings must not serve
            // another's.
            SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_OFF);
            SSL_CTX_set_num_tickets(made, 0);
        }
        return made;
    }();
    return context;
}

// Tells whether verification failed because the chain does not lead to a trusted root. verifyPeer
// uses it to apply anyRoot and verifyStatus to choose the status, so the two agree on what counts
// as such a failure.
bool untrustedRootError(int error) {
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return true;
    default:
        return false;
    }
}

// OpenSSL calls this during chain verification, with ok at 0 for a problem. Returning 1 forgives
// that one problem and checking goes on, so allowing any root does not also accept an expired
// certificate. Problems without a matching leniency, such as a host name mismatch, are refused.
int verifyPeer(int ok, X509_STORE_CTX* store) {
    if (ok == 1) {
        return 1;
    }
    // The way back to the engine runs from the store to the session and from there to the app data
    // that create sets. If a link is missing, the certificate is refused.
    const auto* ssl = static_cast<const SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* engine =
        ssl != nullptr ? static_cast<const TLSEngine*>(SSL_get_app_data(ssl)) : nullptr;
    if (engine == nullptr) {
        return 0;
    }
    const TLSEngine::Leniency& leniency = engine->leniency();
    const int error = X509_STORE_CTX_get_error(store);
    if (untrustedRootError(error)) {
        return leniency.anyRoot ? 1 : 0;
    }
    if (error == X509_V_ERR_CERT_HAS_EXPIRED) {
        // A certificate that could have issued itself counts as a root. An expired self-signed one
        // is judged by expiredRoots, an expired one issued by another authority by
        // expiredCertificates.
        X509* certificate = X509_STORE_CTX_get_current_cert(store);
        const bool root =
            certificate != nullptr && X509_check_issued(certificate, certificate) == X509_V_OK;
        return (root ? leniency.expiredRoots : leniency.expiredCertificates) ? 1 : 0;
    }
    return 0;
}

// Picks the status for a handshake that verification stopped. Results without a case of their own,
// such as a revoked certificate, become kCertChainInvalid.
int verifyStatus(long result) {
    if (untrustedRootError(static_cast<int>(result))) {
        return kUnknownRootCert;
    }
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kHostNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return kCertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return kCertNotYetValid;
    default:
        return kCertChainInvalid;
    }
}

// A fatal alert the peer sent, by its number in the TLS alert registry.
int alertStatus(int alert) {
    switch (alert) {
    case 10:
        return kPeerUnexpectedMessage;
    case 20:
        return kPeerBadRecordMac;
    case 21:
        return kPeerDecryptionFail;
    case 22:
        return kPeerRecordOverflow;
    case 30:
        return kPeerDecompressFail;
    case 40:
        return kPeerHandshakeFail;
    case 42:
        return kPeerBadCert;
    case 43:
        return kPeerUnsupportedCert;
    case 44:
        return kPeerCertRevoked;
    case 45:
        return kPeerCertExpired;
    case 46:
        return kPeerCertUnknown;
    case 47:
        return kPeerIllegalParameter;
    case 48:
        return kPeerUnknownCA;
    case 49:
        return kPeerAccessDenied;
    case 50:
        return kPeerDecodeError;
    case 51:
        return kPeerDecryptError;
    case 60:
        return kPeerExportRestriction;
    case 70:
        return kPeerProtocolVersion;
    case 71:
        return kPeerInsufficientSecurity;
    case 80:
        return kPeerInternalError;
    case 90:
        return kPeerUserCancelled;
    case 100:
        return kPeerNoRenegotiation;
    // Numbers without a status of their own still count as fatal.
    default:
        return kFatalAlert;
    }
}

bool isIPAddress(const std::string& text) {
    in6_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// The pointer leads into the caller's map and is valid only while that entry exists. Null means
// the setting is absent, which lets callers tell that apart from a value of the wrong kind.
const TLSSettingValue* find(const TLSSettings& settings, const char* key) {
    const auto it = settings.find(key);
    return it != settings.end() ? &it->second : nullptr;
}

// A boolean setting: absent leaves `value`; a value of another kind fails.
bool readBool(const TLSSettings& settings, const char* key, bool& value) {
    const TLSSettingValue* found = find(settings, key);
    if (found == nullptr) {
        return true;
    }
    const bool* flag = std::get_if<bool>(found);
    if (flag == nullptr) {
        return false;
    }
    value = *flag;
    return true;
}

// Sets the name the peer's certificate must carry. It becomes part of chain verification, so a
// mismatch reaches verifyPeer like other certificate problems. An empty name sets no check and
// counts as success.
bool applyPeerName(SSL* ssl, bool isServer, const std::string& name) {
    if (name.empty()) {
        return true;
    }
    // An address is matched against the certificate's IP entries, not its DNS names. It returns
    // before the server name extension is set, because that extension carries host names only.
    if (isIPAddress(name)) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
    }
    // Clients also name the host they want, so that a server with many names picks this one.
    if (!isServer && SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) {
        return false;
    }
    return SSL_set1_host(ssl, name.c_str()) == 1;
}

// The first certificate is this side's own and must match the private key; the others are sent as
// its chain, in the given order. One entry that does not load makes the whole setting fail.
bool applyCertificates(SSL* ssl, const TLSCertificates& certificates) {
    if (certificates.certificates.empty()) {
        return false;
    }
    const KeyPtr key = loadPrivateKey(certificates.privateKey);
    const X509Ptr own = loadCertificate(certificates.certificates.front());
    // The session takes its own references to the certificate and the key, so the local pointers
    // may free theirs on return.
    if (!key || !own || SSL_use_certificate(ssl, own.get()) != 1 ||
        SSL_use_PrivateKey(ssl, key.get()) != 1 || SSL_check_private_key(ssl) != 1) {
        return false;
    }
    for (std::size_t i = 1; i < certificates.certificates.size(); ++i) {
        const X509Ptr chain = loadCertificate(certificates.certificates[i]);
        if (!chain || SSL_add1_chain_cert(ssl, chain.get()) != 1) {
            return false;
        }
    }
    return true;
}

// The level names map onto version ranges. The library knows no SSL 2, so a level that allows
// only SSL 2 cannot be set; SSL 3 is asked for as such and fails in the handshake when the
// library was built without it.
bool applyLevel(SSL* ssl, const std::string& level) {
    // Zero stands for the lowest or highest version the library supports, and the negotiated level
    // keeps both zeros. A level name that matches none of the cases returns early and leaves the
    // session's range alone.
    int lowest = 0;
    int highest = 0;
    if (level == kCFStreamSocketSecurityLevelSSLv2) {
        return false;
    }
    if (level == kCFStreamSocketSecurityLevelSSLv3) {
        lowest = SSL3_VERSION;
        highest = SSL3_VERSION;
    } else if (level == kCFStreamSocketSecurityLevelTLSv1) {
        lowest = TLS1_VERSION;
        highest = TLS1_VERSION;
    } else if (level != kCFStreamSocketSecurityLevelNegotiatedSSL) {
        return true;
    }
    return SSL_set_min_proto_version(ssl, lowest) == 1 &&
           SSL_set_max_proto_version(ssl, highest) == 1;
}

// Suites the library does not know are skipped; none known fails. TLS 1.3 suites and older ones
// are configured apart, and a list of one kind only also rules out the versions of the other.
bool applyCipherSuites(SSL* ssl, const std::vector<std::int64_t>& numbers) {
    std::string older;
    std::string tls13;
    for (const std::int64_t number : numbers) {
        const auto suite = static_cast<std::uint16_t>(number);
        // The suite number is looked up as two bytes, high byte first. Example: 0x1301 becomes
        // 0x13, 0x01 and goes to the TLS 1.3 list, while 0xC02F goes to the older one.
        const unsigned char id[2] = {static_cast<unsigned char>(suite >> 8),
                                     static_cast<unsigned char>(suite & 0xFF)};
        const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, id);
        if (cipher == nullptr) {
            continue;
        }
        std::string& list = (suite >> 8) == 0x13 ? tls13 : older;
        if (!list.empty()) {
            list += ':';
        }
        list += SSL_CIPHER_get_name(cipher);
    }
    if (older.empty() && tls13.empty()) {
        return false;
    }
    if (!older.empty() && SSL_set_cipher_list(ssl, older.c_str()) != 1) {
        return false;
    }
    // Called even with an empty list: that removes the default TLS 1.3 suites, which would
    // otherwise stay enabled beside the chosen ones.
    if (SSL_set_ciphersuites(ssl, tls13.c_str()) != 1) {
        return false;
    }
    // Example: only 0xC02F caps the session at TLS 1.2, and only 0x1301 raises its minimum to TLS
    // 1.3. With both in the list the version range is not touched here.
    if (tls13.empty()) {
        return SSL_set_max_proto_version(ssl, TLS1_2_VERSION) == 1;
    }
    return !older.empty() || SSL_set_min_proto_version(ssl, TLS1_3_VERSION) == 1;
}

} // namespace

// Takes ownership of the session, which the destructor frees.
TLSEngine::TLSEngine(TLSTransport& transport, ssl_st* ssl) : transport_(transport), ssl_(ssl) {}

// Frees the BIO too, since the session owns it. Nothing is sent to the peer here; a closing alert
// goes out only if close() was called before.
TLSEngine::~TLSEngine() {
    SSL_free(ssl_);
}

// Builds a session ready for handshake(), or returns null with the failed step named in failure.
// No data moves yet, so the transport is not called during setup.
std::unique_ptr<TLSEngine> TLSEngine::create(const TLSSettings& settings, TLSTransport& transport,
                                             std::string& failure) {
    const auto failWith = [&failure](const char* text) {
        failure = text;
        // OpenSSL's error queue belongs to the thread, so entries left here could be blamed on
        // another session's next call.
        ERR_clear_error();
        return std::unique_ptr<TLSEngine>();
    };

    bool isServer = false;
    if (!readBool(settings, kCFStreamSSLIsServer, isServer)) {
        return failWith("Error in SSLNewContext");
    }
    SSL_CTX* context = sharedContext();
    SSL* ssl = context != nullptr ? SSL_new(context) : nullptr;
    if (ssl == nullptr) {
        return failWith("Error in SSLNewContext");
    }
    // The engine owns the session from here on, so each failure return below frees the
    // half-configured session.
    std::unique_ptr<TLSEngine> engine(new TLSEngine(transport, ssl));
    SSL_set_app_data(ssl, engine.get());
    SSL_set_options(ssl, SSL_OP_NO_RENEGOTIATION);
    // A write that would block is repeated from the same bytes, but they may have moved.
    SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (isServer) {
        SSL_set_accept_state(ssl);
    } else {
        SSL_set_connect_state(ssl);
    }

    BIO_METHOD* method = transportMethod();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr) {
        return failWith("Error in SSLSetIOFuncs");
    }
    // Must be set before the first transfer, because transportOf reads the engine from it without
    // a check.
    BIO_set_data(bio, engine.get());
    // One BIO serves both directions. Passing the same pointer twice hands over a single
    // reference, so it must not be freed here.
    SSL_set_bio(ssl, bio, bio);
    if (SSL_get_rbio(ssl) != bio || SSL_get_wbio(ssl) != bio) {
        return failWith("Error in SSLSetConnection");
    }

    if (const TLSSettingValue* name = find(settings, kCFStreamSSLPeerName)) {
        const auto* text = std::get_if<std::string>(name);
        if (text != nullptr && !applyPeerName(ssl, isServer, *text)) {
            return failWith("Error in SSLSetPeerDomainName");
        }
    }
    Leniency& leniency = engine->leniency_;
    if (!readBool(settings, kCFStreamSSLAllowsAnyRoot, leniency.anyRoot)) {
        return failWith("Error in SSLSetAllowsAnyRoot");
    }
    if (!readBool(settings, kCFStreamSSLAllowsExpiredRoots, leniency.expiredRoots)) {
        return failWith("Error in SSLSetAllowsExpiredRoots");
    }
    // A client checks the server by default; a server checks a client only when asked, and
    // then asks the client for a certificate (one that is not sent is not an error).
    bool verify = !isServer;
    if (!readBool(settings, kCFStreamSSLValidatesCertificateChain, verify)) {
        return failWith("Error in SSLSetEnableCertVerify");
    }
    // verifyPeer looks up the leniency when the handshake runs, so the setting read after this
    // line still takes effect.
    SSL_set_verify(ssl, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, &verifyPeer);
    if (!readBool(settings, kCFStreamSSLAllowsExpiredCertificates, leniency.expiredCertificates)) {
        return failWith("Error in SSLSetAllowsExpiredCerts");
    }
    if (const TLSSettingValue* value = find(settings, kCFStreamSSLCertificates)) {
        const auto* certificates = std::get_if<TLSCertificates>(value);
        if (certificates == nullptr || !applyCertificates(ssl, *certificates)) {
            return failWith("Error in SSLSetCertificate");
        }
    }
    if (const TLSSettingValue* value = find(settings, kCFStreamSSLLevel)) {
        const auto* level = std::get_if<std::string>(value);
        if (level != nullptr && !applyLevel(ssl, *level)) {
            return failWith("Error in SSLSetProtocolVersionEnabled");
        }
    }
    if (const TLSSettingValue* value = find(settings, kDispatchSocketSSLCipherSuites)) {
        const auto* numbers = std::get_if<std::vector<std::int64_t>>(value);
        if (numbers == nullptr || !applyCipherSuites(ssl, *numbers)) {
            return failWith("Error in SSLSetEnabledCiphers");
        }
    }
    if (const TLSSettingValue* value = find(settings, kDispatchSocketSSLDiffieHellmanParameters)) {
        const auto* bytes = std::get_if<std::vector<std::uint8_t>>(value);
        KeyPtr parameters = bytes != nullptr ? loadDiffieHellmanParameters(*bytes) : nullptr;
        // Ownership passes only if the call succeeds. On failure the local pointer still frees the
        // parameters.
        if (!parameters || SSL_set0_tmp_dh_pkey(ssl, parameters.get()) != 1) {
            return failWith("Error in SSLSetDiffieHellmanParams");
        }
        static_cast<void>(parameters.release()); // the session owns them now
    }
    // Settings that loaded fine can leave errors behind, for instance a DER key that was first
    // tried as PEM.
    ERR_clear_error();
    return engine;
}

// Must directly follow the OpenSSL call whose result it gets, on the same thread, because
// SSL_get_error also looks at the error queue. Waiting and an orderly close return early; the
// other outcomes mark the engine as failed.
int TLSEngine::statusOf(int result) {
    const int error = SSL_get_error(ssl_, result);
    int status = kInternal;
    switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return kWouldBlock;
    case SSL_ERROR_ZERO_RETURN:
        return kClosedGraceful;
    case SSL_ERROR_SYSCALL:
        // The transport failed or the stream ended.
        status = kClosedAbort;
        break;
    case SSL_ERROR_SSL: {
        int reason = 0;
        // Empties the queue but keeps the first reason from the SSL library, skipping entries from
        // other parts such as the certificate code.
        for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
            if (reason == 0 && ERR_GET_LIB(code) == ERR_LIB_SSL) {
                reason = ERR_GET_REASON(code);
            }
        }
        if (reason == SSL_R_CERTIFICATE_VERIFY_FAILED) {
            // The SSL reason says only that verification failed; the stored verify result says
            // why.
            status = verifyStatus(SSL_get_verify_result(ssl_));
        } else if (reason >= SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256) {
            // OpenSSL reports a received alert as its number plus an offset of 1000: reason 1048
            // is alert 48, which becomes kPeerUnknownCA.
            status = alertStatus(reason - SSL_AD_REASON_OFFSET);
        } else if (reason == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            status = kClosedAbort;
        } else if (reason == SSL_R_NO_SHARED_CIPHER || reason == SSL_R_NO_CIPHERS_AVAILABLE ||
                   reason == SSL_R_NO_PROTOCOLS_AVAILABLE || reason == SSL_R_UNSUPPORTED_PROTOCOL) {
            status = kNegotiation;
        } else {
            status = kProtocol;
        }
        break;
    }
    default:
        break;
    }
    // OpenSSL does not allow a shutdown after a fatal error; close() checks this flag for that
    // reason.
    failed_ = true;
    ERR_clear_error();
    return status;
}

// Can be called again after kWouldBlock and continues where it stopped. The queue is cleared first
// because an old error in it would make SSL_get_error misjudge a mere wait.
int TLSEngine::handshake() {
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_);
    return result == 1 ? kNoError : statusOf(result);
}

// Describes the session's last operation, so it is useful right after a call returned kWouldBlock.
bool TLSEngine::wantsRead() const {
    return SSL_want_read(ssl_) != 0;
}

// Loops because SSL_read_ex delivers at most one record per call. The count in got is valid
// whatever the status: with n at 20000 and a single full record of 16384 bytes at hand, it returns
// kWouldBlock with got at 16384.
int TLSEngine::read(std::uint8_t* buffer, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        ERR_clear_error();
        std::size_t chunk = 0;
        const int result = SSL_read_ex(ssl_, buffer + got, n - got, &chunk);
        if (result != 1) {
            return statusOf(result);
        }
        got += chunk;
    }
    return kNoError;
}

// Partial writes are not enabled, so success means that all n bytes were accepted. After
// kWouldBlock the caller must repeat the call with the same bytes and the same length, though the
// buffer may be at another address.
int TLSEngine::write(const std::uint8_t* buffer, std::size_t n) {
    ERR_clear_error();
    std::size_t written = 0;
    const int result = SSL_write_ex(ssl_, buffer, n, &written);
    return result == 1 ? kNoError : statusOf(result);
}

// Counts only plain text already decrypted inside the session; encrypted bytes still in the
// transport are not included, and asking reads nothing.
std::size_t TLSEngine::bufferedPlainBytes() const {
    const int pending = SSL_pending(ssl_);
    return pending > 0 ? static_cast<std::size_t>(pending) : 0;
}

// Sends the closing alert without waiting for the peer's answer, and the result is ignored as the
// connection is ending anyway. An unfinished handshake or a failed session is skipped, because
// OpenSSL rejects a shutdown in those states.
void TLSEngine::close() {
    if (!failed_ && SSL_is_init_finished(ssl_) == 1) {
        ERR_clear_error();
        static_cast<void>(SSL_shutdown(ssl_));
        ERR_clear_error();
    }
}

} // namespace socketlib
