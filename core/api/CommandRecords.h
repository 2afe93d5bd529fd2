#pragma once

#include <cstdint>

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

// The argument records of the client's string-named commands ("Connection/..." and
// "Service/%p/..."): the windows fill them and the protocol client reads them, so they live
// here, below both.
namespace api {

// The completion of a tracked command: the caller's context and the response code.
using CommandCallback = void (*)(void* context, long long* code);

// ---- connection commands ----

// "Connection/RequestMessageHistory".
struct MessageHistoryRequest {
    std::int32_t count = 0;
    std::int32_t skip = 0;
    // A Q::Contact, or a Q::Group when targetIsGroup.
    Q::Contactable* hTarget = nullptr;
    bool targetIsGroup = false;
    struct {
        std::int64_t seconds = 0;
        std::int32_t microseconds = 0;
    } fromTime;
    // Only logged.
    bool includeSelf = false;
    CommandCallback callback = nullptr;
    void* context = nullptr;
};

// "Connection/AdvertAction".
struct AdAction {
    const char* impressionId = nullptr;
};

// "Connection/GetTile".
struct TileRequest {
    // Not read.
    std::uint32_t unused = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    // Logged only ("x-y-z").
    char key[64] = {};
    CommandCallback callback = nullptr;
    void* context = nullptr;
};

// "Connection/GetImage": an image message's picture over the chat connection's image queue.
struct ImageRequest {
    // The picture's address as the message carries it.
    const char* address = nullptr;
    // The small version of the picture.
    bool thumbnail = false;
    // Called once: code 0 with the picture's bytes (valid during the call only), else the
    // failure's code without bytes (100: not connected or the session ended).
    void (*callback)(void* context, int code, const char* data, std::uint64_t length) = nullptr;
    void* context = nullptr;
};

// ---- account commands ("Service/%p/<name>") ----

// "SetIgnore".
struct IgnoreRequest {
    static constexpr std::uint32_t kPrivate = 1;
    static constexpr std::uint32_t kGroup = 2;

    std::uint64_t targetId = 0;
    std::uint32_t kinds = 0;
    // True lifts the block.
    bool remove = false;
};

// "SetIdentity".
struct IdentityRequest {
    const char* nickname = nullptr;
    const char* statusMessage = nullptr;
};

// "SetAvatar".
struct SetAvatarRequest {
    const void* bytes = nullptr;
    std::int32_t length = 0;
    // Null for the user's own avatar.
    Q::Group* group = nullptr;
};

// "AcceptContact": the asker's id and whether the request is accepted.
struct AcceptContactRequest {
    std::int64_t requestId = 0;
    bool accepted = false;
};

// "AddContact".
struct AddContactRequest {
    std::uint32_t size = 40;
    // A user id in decimal or a user name.
    const char* target = nullptr;
    const char* message = nullptr;
    CommandCallback callback = nullptr;
    void* context = nullptr;
};

// "GetContactHandle".
struct ContactHandleRequest {
    std::int64_t id = 0;
    // Not read by the handler.
    std::uint64_t unused[2] = {};
    bool create = false;
    // Written by the handler when it finds (or makes) the contact.
    Q::Contact* result = nullptr;
};

// "GetBlockedContacts".
struct BlockedContactsRequest {
    std::uint64_t* ids = nullptr;
    // In: the room in ids; out: the number of blocked ids when they were not copied.
    std::uint64_t count = 0;
};

// "GroupUpdate".
struct GroupUpdateRequest {
    // Not read.
    std::uint32_t unused = 0;
    std::int64_t groupId = 0;
    const char* shortDescription = nullptr;
};

// "GroupSubscribe".
struct GroupSubscribeRequest {
    std::uint32_t size = 40;
    const char* name = nullptr;
    const char* password = nullptr;
    CommandCallback callback = nullptr;
    void* context = nullptr;
};

// "CreateGroup".
struct CreateGroupRequest {
    std::uint32_t size = 0;
    const char* name = nullptr;
    const char* description = nullptr;
    CommandCallback callback = nullptr;
    void* context = nullptr;
};

} // namespace api
