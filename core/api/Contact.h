#pragma once

#include "core/api/Contactable.h"

#include <string>

struct DataMapHandle;

namespace Q {

// A user of the service as the client knows him.
class Contact final : public Contactable {
public:
    Contact() = default;
    // Releases the user data.
    ~Contact() override;

    [[nodiscard]] const char* className() const override { return "Q::Contact"; }
    [[nodiscard]] bool isGroup() const override { return false; }

    // The contact's profile data; the contact holds one reference of it.
    [[nodiscard]] DataMapHandle* userData() const { return userData_; }
    void setUserData(DataMapHandle* userData);

    // Recomputes the hash: the MD5 of the service's user name followed by the contact's
    // username when the service has a service type, else by the 8 bytes of the id in
    // little-endian order. Without a service, or with a service type and no username,
    // there is nothing to digest: returns false and leaves the hash as it was.
    bool updateHash();
    // 32 lower-case hexadecimal digits, or empty before the first successful update.
    [[nodiscard]] const std::string& hash() const { return hash_; }

    std::string customNickname;
    std::string username;
    std::string nickname;
    std::string statusMessage;
    // 0 offline, 1 online, 2 away, 3 invisible, 5 busy, 9 idle.
    int onlineStatus = 0;
    int deviceType = 0;
    int privileges = 0;
    int blockFlags = 0;

private:
    DataMapHandle* userData_ = nullptr;
    std::string hash_;
};

} // namespace Q
