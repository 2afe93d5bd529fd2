#include "core/api/SettingCipher.h"

#include "core/libcommon/Salsa20.h"
#include "core/libcommon/StringUtils.h"

#include <algorithm>
#include <cstring>

namespace vexilon {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

SettingCipher::Key SettingCipher::KeyFromClientId(ClientIdSource source) {
    // Without a client id the key is all zero bytes: the value still round-trips on this
    // machine, which is all the setting asks.
    char material[64] = {};
    if (source != nullptr) {
        // One byte is kept back so that a source that fills the buffer leaves it terminated.
        (void)source(material, sizeof material - 1);
    }
    Key key{};
    std::memcpy(key.data(), material, key.size());
    return key;
}

SettingCipher::IV SettingCipher::IVFromName(std::string_view name) {
    IV iv{};
    // An empty view may carry a null pointer, which memmove must never see.
    if (!name.empty()) {
        std::copy_n(name.begin(), std::min(name.size(), iv.size()), iv.begin());
    }
    return iv;
}

void SettingCipher::apply(std::string& bytes) const {
    if (bytes.empty()) {
        return;
    }
    Salsa20Context context;
    Salsa20_KeySetup(context, key_.data(), 128);
    Salsa20_IVSetup(context, iv_.data());
    // The cipher takes 32-bit lengths; whole blocks per call keep the key stream continuous.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    for (std::size_t done = 0; done < bytes.size(); done += kChunk) {
        const std::size_t length = std::min(kChunk, bytes.size() - done);
        Salsa20_EncryptBytes(context, data + done, data + done, static_cast<std::uint32_t>(length));
    }
}

std::string SettingCipher::EncipherToHex(std::string_view bytes) const {
    std::string cipher(bytes);
    apply(cipher);
    std::string text;
    text.reserve(2 * cipher.size());
    for (const char c : cipher) {
        const auto byte = static_cast<std::uint8_t>(c);
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

std::optional<std::string> SettingCipher::DecipherHex(std::string_view hexText) const {
    if (hexText.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes(hexText.size() / 2, '\0');
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const int high = fwk::HexDigitValue(hexText[2 * n]);
        const int low = fwk::HexDigitValue(hexText[2 * n + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[n] = static_cast<char>(high << 4 | low);
    }
    apply(bytes);
    return bytes;
}

} // namespace vexilon
