#pragma once

#include <QString>

#include <cstdint>

struct ServiceHandle;

namespace Q {
class Contactable;
} // namespace Q

namespace ui {

// The avatar cache check that every contact and group picture runs before it draws: asks for
// a fresh avatar when the cached one is missing or out of date, marks the object as having an
// avatar once its file is there, and says where the file is.
class AvatarLookup final {
public:
    AvatarLookup() = delete;

    struct Subject {
        Q::Contactable* object = nullptr;
        bool isGroup = false;
        // The object's account.
        ServiceHandle* service = nullptr;
        std::int32_t avatarId = 0;
        bool hasAvatar = false;
        // Of a contact; used for contacts of other accounts.
        const char* userName = nullptr;
        long long id = 0;
    };

    struct Result {
        // Empty when no path applies (a group of another account, an account without hash).
        QString path;
        bool hasAvatar = false;
    };

    // The edge length in pixels that the pictures ask avatars for.
    static constexpr std::int32_t kRequestedSize = 52;

    [[nodiscard]] static Result check(const Subject& subject);
};

} // namespace ui
