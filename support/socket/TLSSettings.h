#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace socketlib {

// The local identity offered in a handshake: the private key, then the identity's own
// certificate followed by any chain certificates. Each item is PEM or DER.
struct TLSCertificates {
    std::vector<std::uint8_t> privateKey;
    std::vector<std::vector<std::uint8_t>> certificates;
};

// A setting's value: a boolean, a text, bytes, an array of numbers or the certificates.
using TLSSettingValue = std::variant<bool, std::string, std::vector<std::uint8_t>,
                                     std::vector<std::int64_t>, TLSCertificates>;

// What startTLS is told, keyed by the names below; an absent key keeps the default. A value of
// the wrong kind fails the handshake set-up at that step, except the peer name, which is then
// ignored.
using TLSSettings = std::map<std::string, TLSSettingValue>;

// boolean: server side when true (default client).
inline constexpr const char* kCFStreamSSLIsServer = "kCFStreamSSLIsServer";
// text: the name (or address) the peer's certificate must carry. A client also sends a name
// (not an address) as the server name it asks for. A client given no name (or an empty one,
// or one that is no text) takes the host it connected to.
inline constexpr const char* kCFStreamSSLPeerName = "kCFStreamSSLPeerName";
// boolean: verification overlooks a chain that ends in a root nobody here trusts, or that
// stops short of any root.
inline constexpr const char* kCFStreamSSLAllowsAnyRoot = "kCFStreamSSLAllowsAnyRoot";
// boolean: verification overlooks the expiry of a self-issued (root) certificate.
inline constexpr const char* kCFStreamSSLAllowsExpiredRoots = "kCFStreamSSLAllowsExpiredRoots";
// boolean: verify the peer's chain against the system's trust store (default: on for a
// client, off for a server; a server that verifies asks the client for a certificate but lets
// a client without one in).
inline constexpr const char* kCFStreamSSLValidatesCertificateChain =
    "kCFStreamSSLValidatesCertificateChain";
// boolean: verification overlooks the expiry of certificates other than roots.
inline constexpr const char* kCFStreamSSLAllowsExpiredCertificates =
    "kCFStreamSSLAllowsExpiredCertificates";
// TLSCertificates: the local identity and its chain.
inline constexpr const char* kCFStreamSSLCertificates = "kCFStreamSSLCertificates";
// text, one of the level names below: the protocol versions allowed. Any other text, or a
// value of another kind, changes nothing.
inline constexpr const char* kCFStreamSSLLevel = "kCFStreamSSLLevel";
// array of numbers: the enabled cipher suites by their 16-bit registry numbers (each entry cut
// to 16 bits). Suites the TLS library does not know are skipped, and none known fails; a list
// without TLS 1.3 suites rules out TLS 1.3, one with TLS 1.3 suites only rules out the rest.
inline constexpr const char* kDispatchSocketSSLCipherSuites = "DispatchSocketSSLCipherSuites";
// bytes: finite-field Diffie-Hellman parameters (PEM or DER) for the server's DHE suites.
inline constexpr const char* kDispatchSocketSSLDiffieHellmanParameters =
    "DispatchSocketSSLDiffieHellmanParameters";

// Protocol levels. The TLS library knows no SSL 2, so the SSL 2 level fails the set-up; the
// SSL 3 level asks for SSL 3 alone, which the handshake refuses where the library or the
// system's policy has no SSL 3; the same policy may refuse TLS 1.0 of the TLSv1 level.
inline constexpr const char* kCFStreamSocketSecurityLevelSSLv2 =
    "kCFStreamSocketSecurityLevelSSLv2";
inline constexpr const char* kCFStreamSocketSecurityLevelSSLv3 =
    "kCFStreamSocketSecurityLevelSSLv3";
inline constexpr const char* kCFStreamSocketSecurityLevelTLSv1 =
    "kCFStreamSocketSecurityLevelTLSv1";
inline constexpr const char* kCFStreamSocketSecurityLevelNegotiatedSSL =
    "kCFStreamSocketSecurityLevelNegotiatedSSL";

} // namespace socketlib
