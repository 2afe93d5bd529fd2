#include "core/api/ApiSettings.h"

#include "core/api/Data.h"
#include "core/api/SettingCipher.h"
#include "core/libcommon/PlatformInfo.h"

#include <cstring>

namespace api {

namespace {

ClientIdSource clientIdSource = &GetClientId;

const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

vexilon::SettingCipher cipherFor(std::string_view ivName) {
    return {vexilon::SettingCipher::KeyFromClientId(clientIdSource),
            vexilon::SettingCipher::IVFromName(ivName)};
}

// Copies the text with its NUL when the buffer is given and the text fits; returns its length.
std::size_t copyWhenFits(const std::string& text, char* buffer, std::size_t size) {
    if (buffer != nullptr && text.size() < size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return text.size();
}

} // namespace

int VX_GetSettingInt(const char* name, int defaultValue) {
    return vexilon::Data::Instance()->GetSettingInt(name, defaultValue);
}

void VX_SetSettingInt(const char* name, int value) {
    vexilon::Data::Instance()->GetSetting(name)->SetInt(value);
}

std::size_t VX_GetSettingString(const char* name, const char* defaultText, char* buffer,
                                std::size_t size) {
    return copyWhenFits(vexilon::Data::Instance()->GetSettingString(name, textOf(defaultText)),
                        buffer, size);
}

void VX_SetSettingString(const char* name, const char* text) {
    vexilon::Data::Instance()->GetSetting(name)->SetString(textOf(text));
}

void VX_SetSettingEncrypted(const char* name, const char* clearText) {
    const counted_ptr<vexilon::Setting> setting = vexilon::Data::Instance()->GetSetting(name);
    const std::string_view clear = textOf(clearText);
    if (clear.empty()) {
        setting->SetString("");
        return;
    }
    // The terminating NUL is enciphered too: a stored value always deciphers to a text and
    // its terminator.
    const std::string withNul(clear.data(), clear.size() + 1);
    setting->SetString(cipherFor(textOf(name)).EncipherToHex(withNul).c_str());
}

std::size_t VX_GetSettingEncrypted(const char* name, const char* defaultText, char* buffer,
                                   std::size_t size) {
    const std::string stored =
        vexilon::Data::Instance()->GetSettingString(name, textOf(defaultText));
    std::string clear;
    if (stored.size() >= 2) {
        // A value that is not hexadecimal text (a damaged file, another program's entry)
        // reads as empty rather than as bytes of chance.
        clear = cipherFor(textOf(name)).DecipherHex(stored).value_or(std::string());
        // The clear text ends at its NUL; a value deciphered with another machine's key may
        // have none, or one in the middle.
        clear.resize(::strnlen(clear.c_str(), clear.size()));
    }
    if (buffer != nullptr && size != 0) {
        if (clear.size() < size) {
            std::memcpy(buffer, clear.c_str(), clear.size() + 1);
        } else {
            buffer[0] = '\0';
        }
    }
    return clear.size();
}

void VX_RemoveSetting(const char* name) {
    vexilon::Data::Instance()->RemoveSetting(name);
}

void VX_ClearSettings() {
    vexilon::Data::Instance()->ClearSettings();
}

std::string VX_EncryptString(std::string_view text) {
    return cipherFor({}).EncipherToHex(text);
}

std::string VX_DecryptString(std::string_view hexText) {
    return cipherFor({}).DecipherHex(hexText).value_or(std::string());
}

void SetClientIdSource(ClientIdSource source) {
    clientIdSource = source != nullptr ? source : &GetClientId;
}

} // namespace api
