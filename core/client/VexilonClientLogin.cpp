// The login: LOGON, the three AUTH answers and the failure answers.
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiStore.h"
#include "core/api/Records.h"
#include "core/api/ShellHooks.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/VexilonClient.h"
#include "core/client/WireNumbers.h"
#include "core/connection/ConnectionController.h"
#include "core/connection/RandomSource.h"
#include "core/connection/ServerList.h"
#include "core/libcommon/Md5.h"
#include "core/libcommon/PlatformInfo.h"
#include "core/libcommon/StringUtils.h"
#include "support/logging/VxLog.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChallengeSize = 16;
constexpr std::size_t kIvSize = 8;
constexpr std::size_t kNonceSize = 16;
constexpr std::uint32_t kKeyBits = 128;
// A host name never needs more (DNS names stop at 253 characters).
constexpr std::size_t kMaxRedirectHost = 255;
// The server's clock is read as seconds since 1970 up to the end of year 9999.
constexpr std::int64_t kMaxServerSeconds = 253402300799;

constexpr int kCapabilities = 0xC0005;
constexpr int kCapabilitiesSpamFilter = 0xC1005;

using Digest = std::array<std::uint8_t, kMD5DigestSize>;

// The 16 bytes of a 32-digit hexadecimal digest; false when the text is not one.
bool DigestFromHex(const std::string& hex, Digest& out) {
    out.fill(0);
    if (hex.size() != 2 * kMD5DigestSize) {
        return false;
    }
    for (std::size_t i = 0; i < kMD5DigestSize; ++i) {
        const int high = fwk::HexDigitValue(hex[2 * i]);
        const int low = fwk::HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            out.fill(0);
            return false;
        }
        out[i] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return true;
}

Digest DigestOf(const void* first, std::size_t firstLength, const void* second,
                std::size_t secondLength) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, first, firstLength);
    MD5Update(context, second, secondLength);
    Digest digest{};
    MD5Final(context, digest);
    return digest;
}

// A redirect's host as the server list may take it: control bytes dropped, bounded.
std::string RedirectHost(const std::string& body) {
    std::string host;
    for (const char c : body) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F) {
            host.push_back(c);
        }
        if (host.size() == kMaxRedirectHost) {
            break;
        }
    }
    return host;
}

} // namespace

int VexilonClient::FailCodeFromReason(const char* reason) {
    if (reason == nullptr) {
        return 0;
    }
    if (std::strstr(reason, "Login incorrect") != nullptr) {
        return 6;
    }
    if (std::strstr(reason, "Logon temporarily suspended") != nullptr) {
        return 4;
    }
    if (std::strstr(reason, "Unable to resume session") != nullptr) {
        return 7;
    }
    return 0;
}

fwk::VexilonPacket VexilonClient::LogonPacket(const std::string& userName, int redirectCount,
                                              std::uint64_t resumeUserId) {
    fwk::VexilonPacket packet("LOGON");
    packet.SetHeader("Protocol-Version", "2.0");

    char deviceType[32] = {};
    GetDeviceType(deviceType, sizeof deviceType);
    packet.SetHeader("App-Type", deviceType);

    char osVersion[10] = {};
    if (GetOSVersion(osVersion, sizeof osVersion) != 0) {
        packet.SetHeader("FW", osVersion);
    }
    char clientVersion[64] = {};
    if (GetClientVersion(clientVersion, sizeof clientVersion) != 0) {
        packet.SetHeader("Client-Version", clientVersion);
    }
    if (redirectCount != 0) {
        packet.SetHeaderInt("Redirect-count", redirectCount);
    }
    char clientId[64] = {};
    if (GetClientId(clientId, sizeof clientId)) {
        packet.SetHeader("Client-ID", clientId);
    }
    packet.SetHeader("Name", userName);

    char operatorName[32] = {};
    packet.SetHeader("Operator", GetOperatorName(operatorName, sizeof operatorName) ? operatorName
                                                                                    : "OSX_CLIENT");
    if (resumeUserId != 0) {
        packet.SetHeaderInt64("Sub-Id", resumeUserId);
    }
    packet.SetHeaderInt("Capabilities",
                        api::VX_GetSettingInt("Connection/EnablePrimarySpamFilter", 0) != 0
                            ? kCapabilitiesSpamFilter
                            : kCapabilities);
    packet.encrypted = false;
    return packet;
}

fwk::VexilonPacket VexilonClient::PlainAuthPacket(const std::string& userName,
                                                  const std::string& password, int onlineStatus) {
    fwk::VexilonPacket packet("AUTH");
    packet.SetHeaderInt("Encryption-Type", 0);
    packet.SetHeaderInt("Online-Status", onlineStatus);
    packet.SetHeader("Name", userName);
    packet.body = password;
    return packet;
}

void VexilonClient::SendPacket_Logon(const char* userName) {
    SetConnectionState(kLoggingIn);
    const bool resuming = ownUserId_ != 0 && !reconnectKey_.empty();
    if (resuming) {
        VX_LOG(logging::kLogVerbose, "We're going to try and reconnect\nRK = %s",
               reconnectKey_.c_str());
        // A new link: a message in parts held over the old one waits a whole bound again for
        // the server to send it again.
        partialMessages_->HoldFromNow();
    } else {
        // A fresh login starts the server's numbering: what this link carried before it (the
        // answers of an account registration) is no packet of the session.
        packetsReceived = 0;
    }
    fwk::VexilonPacket packet =
        LogonPacket(userName != nullptr ? userName : "", redirectCount_, resuming ? ownUserId_ : 0);
    writePacket(packet);
}

bool VexilonClient::OnPacket_Auth(VexilonClient* client, fwk::VexilonPacket& packet) {
    if (GetConnectionState() == kResuming) {
        // The resume was accepted on this link: an AUTH now is the session's first packet, the
        // login's challenge, sent again because the resuming "PS" acknowledged nothing. It is
        // counted as every packet sent again, and is neither a refusal of the resume (which
        // would end the session and with it the window of what may be a redelivery) nor a new
        // login; its old timestamp is no clock.
        VX_LOG(logging::kLogVerbose, "The login's AUTH sent again within the resumed session");
        return true;
    }
    if (!client->reconnectKey_.empty()) {
        if (packet.HasHeader("Encryption-Type")) {
            VX_LOG(logging::kLogVerbose,
                   "The server isn't playing along with our reconnect attempt\nLooks like our "
                   "previous session has expired.");
            client->OnSessionEnded();
            // This challenge is the new session's first packet.
            client->packetsReceived += 1;
        } else {
            VX_LOG(logging::kLogVerbose,
                   "The server is playing along with our reconnect attempt\nSalt = %s\nRK = "
                   "%s\nPS = %d",
                   packet.body.c_str(), client->reconnectKey_.c_str(),
                   static_cast<int>(client->packetsReceived));
            // The offer itself is no packet of the resumed session.
            if (client->packetsReceived > 0) {
                client->packetsReceived -= 1;
            }
            // What the server sends again follows the "PS" this AUTH carries, under the
            // numbers it had: the count goes on from there (SendPacket_AuthResume).
            client->resentUpTo_ = client->packetsReceived;
            client->SendPacket_AuthResume(client->reconnectKey_, packet.body);
            client->SetConnectionState(kResuming);
            return true;
        }
    }

    client->serverWordSize_ = packet.GetHeaderInt("Word-Size");

    if (packet.HasHeader("Timestamp")) {
        std::vector<std::string> parts;
        fwk::Split(packet.GetHeader("Timestamp"), ".", parts);
        if (parts.size() == 2) {
            const std::int64_t seconds = vexilon::ReadInt64(parts[0]);
            if (seconds < 0 || seconds > kMaxServerSeconds) {
                // A clock outside any calendar would overflow the subtraction and give every
                // message a nonsense local time: the delta stays as it was.
                VX_LOG(logging::kLogWarning, "Ignoring the server timestamp %s",
                       packet.GetHeader("Timestamp").c_str());
            } else {
                fwk::Time serverTime;
                serverTime.Set(seconds, vexilon::ReadInt(parts[1]));
                client->serverTimeDelta_ = serverTime - fwk::Time();
                VX_LOG(logging::kLogVerbose, "Server time delta is %ld seconds.",
                       static_cast<long>(client->serverTimeDelta_.Seconds()));
            }
        }
    }

    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(client->service_, &record);
    if (packet.GetHeaderInt("Encryption-Type") == 1) {
        if (packet.body.size() < kChallengeSize + kIvSize) {
            VX_LOG(logging::kLogError, "AUTH challenge of %zu bytes is too short",
                   packet.body.size());
            return true;
        }
        client->SendSalsa20Auth(record.md5Password, packet.body, record.nDesiredOnlineStatus);
    } else {
        client->SendPlainAuth(record.szUserName != nullptr ? record.szUserName : "",
                              record.szPassword != nullptr ? record.szPassword : "",
                              record.nDesiredOnlineStatus);
    }
    return true;
}

void VexilonClient::SendPlainAuth(const std::string& userName, const std::string& password,
                                  int onlineStatus) {
    fwk::VexilonPacket packet = PlainAuthPacket(userName, password, onlineStatus);
    writePacket(packet);
}

void VexilonClient::SendSalsa20Auth(const std::string& passwordDigest, const std::string& challenge,
                                    int onlineStatus) {
    Digest password{};
    if (!DigestFromHex(passwordDigest, password)) {
        VX_LOG(logging::kLogError, "No password digest for the login");
    }
    const auto* challengeBytes = reinterpret_cast<const std::uint8_t*>(challenge.data());
    const Digest firstKey =
        DigestOf(password.data(), password.size(), challengeBytes, kChallengeSize);
    Salsa20_KeySetup(sessionCipher_, firstKey.data(), kKeyBits);
    Salsa20_IVSetup(sessionCipher_, challengeBytes + kChallengeSize);

    std::array<std::uint8_t, kNonceSize> nonce{};
    for (std::size_t i = 0; i < kNonceSize; i += sizeof(int)) {
        const int value = vexilon::RandomSource::Draw();
        std::memcpy(nonce.data() + i, &value, sizeof value);
    }

    std::array<std::uint8_t, kChallengeSize + kNonceSize> answer{};
    std::memcpy(answer.data(), challengeBytes, kChallengeSize);
    std::memcpy(answer.data() + kChallengeSize, nonce.data(), kNonceSize);
    Salsa20_EncryptBytes(sessionCipher_, answer.data(), answer.data(),
                         static_cast<std::uint32_t>(answer.size()));

    // The second key keeps the IV and the block counter where the answer left them.
    const Digest secondKey = DigestOf(password.data(), password.size(), nonce.data(), nonce.size());
    Salsa20_KeySetup(sessionCipher_, secondKey.data(), kKeyBits);

    fwk::VexilonPacket packet("AUTH");
    packet.SetHeaderInt("Encryption-Type", 1);
    packet.SetHeaderInt("Online-Status", onlineStatus);
    packet.body.assign(reinterpret_cast<const char*>(answer.data()), answer.size());
    packet.encrypted = false;
    writePacket(packet);
}

void VexilonClient::SendPacket_AuthResume(const std::string& key, const std::string& salt) {
    fwk::VexilonPacket packet("AUTH");
    const Digest proof = DigestOf(key.data(), key.size(), salt.data(), salt.size());
    packet.body.assign(reinterpret_cast<const char*>(proof.data()), proof.size());
    FailStaleParts();
    // The server numbers the packets it sends again from this count, not from the packets
    // already received past it: the count goes on from the stamp.
    acknowledgement_.SendStamped(std::move(packet), true);
}

bool VexilonClient::OnPacket_LogonFailed(VexilonClient* client, fwk::VexilonPacket& packet) {
    const std::string reason = packet.GetHeader("reason");
    const int code = vexilon::ReadInt(reason);
    const std::string host = (code == 31 || code == 32) ? RedirectHost(packet.body) : "";
    if (!host.empty()) {
        ServerList::Instance()->SetHost(host);
        client->redirectCount_ += 1;
        // The server closes the link; the reconnect goes through the usual delay.
        client->Controller().setReconnectBlock([client, code] {
            if (code == 32 && !client->reconnectKey_.empty()) {
                client->OnSessionEnded();
            }
            if (GetConnectionState() != kReconnectPending) {
                client->ScheduleReconnect();
            }
        });
        return true;
    }

    const int retry = packet.GetHeaderInt("retry");
    VX_SERVICEDATA failure{};
    failure.uFlags = VX_SERVICEDATA::kFailReason | VX_SERVICEDATA::kFailCode;
    failure.szFailReason = reason.c_str();
    failure.nFailCode = FailCodeFromReason(reason.c_str());
    if (retry == 0) {
        // Stops automatic reconnection.
        failure.uFlags |= VX_SERVICEDATA::kDesiredOnlineStatus;
        failure.nDesiredOnlineStatus = 0;
    }
    api::VX_UpdateService(client->service_, &failure);
    VXHandleLoginError(reason.c_str());
    return true;
}

bool VexilonClient::OnPacket_Ghosted(VexilonClient* client, fwk::VexilonPacket& /*packet*/) {
    VX_SERVICEDATA failure{};
    failure.uFlags = VX_SERVICEDATA::kFailCode | VX_SERVICEDATA::kDesiredOnlineStatus;
    failure.nFailCode = 1;
    failure.nDesiredOnlineStatus = 0;
    api::VX_UpdateService(client->service_, &failure);
    VXHandleLoginError(api::VX_LocalizedString(
        "You have been disconnected because you logged in on another device."));
    return true;
}
