#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexilon {

// The cipher of the enciphered settings and strings: Salsa20 keyed with a 128-bit key,
// written and read as lower-case hexadecimal digits.
class SettingCipher final {
public:
    using Key = std::array<std::uint8_t, 16>;
    using IV = std::array<std::uint8_t, 8>;

    // The first 16 bytes of a zeroed 64-byte buffer that the client id source filled with
    // the client id text.
    using ClientIdSource = bool (*)(char* buffer, std::size_t size);
    [[nodiscard]] static Key KeyFromClientId(ClientIdSource source);

    // The first 8 bytes of the setting's name. A shorter name gives its bytes, its NUL and
    // zero bytes after it, so every name has an IV of its own length-independent form.
    [[nodiscard]] static IV IVFromName(std::string_view name);

    SettingCipher(const Key& key, const IV& iv) : key_(key), iv_(iv) {}

    // The bytes XORed with the key stream from its start, as 2 x size lower-case digits.
    [[nodiscard]] std::string EncipherToHex(std::string_view bytes) const;
    // The inverse; nullopt when the text is not an even number of hexadecimal digits.
    [[nodiscard]] std::optional<std::string> DecipherHex(std::string_view hexText) const;

private:
    void apply(std::string& bytes) const;

    Key key_{};
    IV iv_{};
};

} // namespace vexilon
