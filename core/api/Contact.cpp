/*
 * Manages the contact's reference to its profile data and derives a hash from the account and the
 * contact's identity. The hash is a snapshot: after the service, id or username changes it stays
 * stale until updateHash runs again.
 */
#include "core/api/Contact.h"

#include "core/api/DataMapHandle.h"
#include "core/libcommon/Md5.h"

#include <array>
#include <cstdint>

namespace Q {

Contact::~Contact() {
    DataMap_Release(userData_);
}

void Contact::setUserData(DataMapHandle* userData) {
    DataMapHandle* const old = userData_;
    // The new reference comes before the old one goes, so setting the map already held cannot free
    // it in between.
    userData_ = DataMap_AddRef(userData);
    DataMap_Release(old);
}

bool Contact::updateHash() {
    const ServiceHandle* const handle = service();
    if (handle == nullptr || handle->service == nullptr) {
        return false;
    }
    const vexilon::Service& account = *handle->service;
    MD5Context context;
    MD5Init(context);
    MD5Update(context, account.userName.data(), account.userName.size());
    if (account.type != nullptr) {
        if (username.empty()) {
            return false;
        }
        MD5Update(context, username.data(), username.size());
    } else {
        // Id 258 is digested as 02 01 00 00 00 00 00 00, whatever the machine's byte order.
        std::array<std::uint8_t, 8> bytes{};
        auto value = static_cast<std::uint64_t>(id);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(value & 0xFF);
            value >>= 8;
        }
        MD5Update(context, bytes.data(), bytes.size());
    }
    std::array<std::uint8_t, kMD5DigestSize> digest{};
    MD5Final(context, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    hash_.clear();
    for (const std::uint8_t byte : digest) {
        hash_.push_back(kHex[byte >> 4]);
        hash_.push_back(kHex[byte & 0x0F]);
    }
    return true;
}

} // namespace Q
