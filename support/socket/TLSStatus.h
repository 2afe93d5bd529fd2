#pragma once

namespace socketlib {

// Status codes of the TLS layer, as TLS errors carry them (domain "kCFStreamErrorDomainSSL").
// The numbers are the secure transport status codes that the error's description speaks of and
// that callers and logs already know; the TLS library's own failures are translated into them.
namespace tlsstatus {

inline constexpr int kNoError = 0;
inline constexpr int kProtocol = -9800;    // a protocol error nothing more specific describes
inline constexpr int kNegotiation = -9801; // no cipher suite or version both sides accept
inline constexpr int kFatalAlert = -9802;  // the peer sent a fatal alert not listed below
inline constexpr int kWouldBlock = -9803;
inline constexpr int kClosedGraceful = -9805;
inline constexpr int kClosedAbort = -9806;
inline constexpr int kCertChainInvalid = -9807;
inline constexpr int kInternal = -9810;
inline constexpr int kUnknownRootCert = -9812;
inline constexpr int kCertExpired = -9814;
inline constexpr int kCertNotYetValid = -9815;
// Alerts received from the peer.
inline constexpr int kPeerUnexpectedMessage = -9819;
inline constexpr int kPeerBadRecordMac = -9820;
inline constexpr int kPeerDecryptionFail = -9821;
inline constexpr int kPeerRecordOverflow = -9822;
inline constexpr int kPeerDecompressFail = -9823;
inline constexpr int kPeerHandshakeFail = -9824;
inline constexpr int kPeerBadCert = -9825;
inline constexpr int kPeerUnsupportedCert = -9826;
inline constexpr int kPeerCertRevoked = -9827;
inline constexpr int kPeerCertExpired = -9828;
inline constexpr int kPeerCertUnknown = -9829;
inline constexpr int kPeerIllegalParameter = -9830;
inline constexpr int kPeerUnknownCA = -9831;
inline constexpr int kPeerAccessDenied = -9832;
inline constexpr int kPeerDecodeError = -9833;
inline constexpr int kPeerDecryptError = -9834;
inline constexpr int kPeerExportRestriction = -9835;
inline constexpr int kPeerProtocolVersion = -9836;
inline constexpr int kPeerInsufficientSecurity = -9837;
inline constexpr int kPeerInternalError = -9838;
inline constexpr int kPeerUserCancelled = -9839;
inline constexpr int kPeerNoRenegotiation = -9840;
inline constexpr int kHostNameMismatch = -9843;

} // namespace tlsstatus
} // namespace socketlib
