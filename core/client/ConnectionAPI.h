#pragma once

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/client/ProfileSync.h"
#include "core/libcommon/Singleton.h"
#include "core/quorvane/ContactLookup.h"

#include <cstddef>
#include <cstdint>

struct ServiceHandle;

namespace Q {
class Contactable;
class Group;
} // namespace Q

// The argument of the event "autotext/parse": a subscriber may write the text that stands
// for the input into output (all zero when the event is emitted).
struct AutotextParseRecord {
    const char* input = nullptr;
    char output[128] = {};
};

// The client commands: named functions of the data store through which the user interface
// and the api layer drive the protocol without building packets. The one instance registers
// them all when it is made and removes them when it goes. Every command returns 1 when it
// was carried out or had nothing to do and 0 when it was refused. Main thread only.
class ConnectionAPI final : public fwk::Singleton<ConnectionAPI> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    ConnectionAPI();
    // The completion of a tracked command: the caller's context and the response code.
    using Callback = void (*)(void* context, long long* code);

    // ---- argument records of the connection commands ----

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
        Callback callback = nullptr;
        void* context = nullptr;
    };

    struct AdAction {
        const char* impressionId = nullptr;
    };

    struct TileRequest {
        // Not read.
        std::uint32_t unused = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t z = 0;
        // Logged only ("x-y-z").
        char key[64] = {};
        Callback callback = nullptr;
        void* context = nullptr;
    };

    using AvatarFetchRequest = api::AvatarFetchRequest;

    // ---- argument records of the account commands ----

    struct IgnoreRequest {
        static constexpr std::uint32_t kPrivate = 1;
        static constexpr std::uint32_t kGroup = 2;

        std::uint64_t targetId = 0;
        std::uint32_t kinds = 0;
        // True lifts the block.
        bool remove = false;
    };

    struct IdentityRequest {
        const char* nickname = nullptr;
        const char* statusMessage = nullptr;
    };

    struct SetAvatarRequest {
        const void* bytes = nullptr;
        std::int32_t length = 0;
        // Null for the user's own avatar.
        Q::Group* group = nullptr;
    };

    using AcceptContactRequest = vexilon::AcceptContactArgument;
    using AdminContactRequest = api::AdminContactRequest;

    struct AddContactRequest {
        std::uint32_t size = 40;
        // A user id in decimal or a user name.
        const char* target = nullptr;
        const char* message = nullptr;
        Callback callback = nullptr;
        void* context = nullptr;
    };

    using ContactHandleRequest = ::ContactHandleRequest;

    struct BlockedContactsRequest {
        std::uint64_t* ids = nullptr;
        // In: the room in ids; out: the number of blocked ids when they were not copied.
        std::uint64_t count = 0;
    };

    struct GroupUpdateRequest {
        // Not read.
        std::uint32_t unused = 0;
        std::int64_t groupId = 0;
        const char* shortDescription = nullptr;
    };

    struct GroupSubscribeRequest {
        std::uint32_t size = 40;
        const char* name = nullptr;
        const char* password = nullptr;
        Callback callback = nullptr;
        void* context = nullptr;
    };

    struct CreateGroupRequest {
        std::uint32_t size = 0;
        const char* name = nullptr;
        const char* description = nullptr;
        Callback callback = nullptr;
        void* context = nullptr;
    };

    ~ConnectionAPI() override;

    // ---- connection commands (ConnectionCommands.cpp) ----

    static std::size_t SendBye(void* context, void* argument);
    static std::size_t RequestServerTimeDelta(void* context, void* argument);
    static std::size_t RequestMessageHistory(void* context, void* argument);
    static std::size_t SendBalanceQuery(void* context, void* argument);
    static std::size_t SendAdAction(void* context, void* argument);
    static std::size_t SendPLSSubmit(void* context, void* argument);
    static std::size_t SendPLSLoc(void* context, void* argument);
    static std::size_t GetQuorvaneAvatar(void* context, void* argument);
    static std::size_t GetTile(void* context, void* argument);
    static std::size_t SendSubProfileUpdatePacket(void* context, void* argument);

    // ---- account commands (AccountCommands.cpp) ----

    static std::size_t RequestProfile(void* context, void* argument);
    static std::size_t SetIgnore(void* context, void* argument);
    static std::size_t SetIdentity(void* context, void* argument);
    static std::size_t SetAvatar(void* context, void* argument);
    static std::size_t SetPresenceStatus(void* context, void* argument);
    static std::size_t SetNotifications(void* context, void* argument);
    static std::size_t AcceptContact(void* context, void* argument);
    static std::size_t DeleteContact(void* context, void* argument);
    static std::size_t AdminContact(void* context, void* argument);
    static std::size_t AddContact(void* context, void* argument);
    static std::size_t GetMyHandle(void* context, void* argument);
    static std::size_t GetContactHandle(void* context, void* argument);
    static std::size_t GetBlockedContacts(void* context, void* argument);
    static std::size_t GroupUpdate(void* context, void* argument);
    static std::size_t GroupSubscribe(void* context, void* argument);
    static std::size_t LeaveGroup(void* context, void* argument);
    static std::size_t CreateGroup(void* context, void* argument);

    // "ServiceType/%p/Register": the account registration (Registration::Register).
    static std::size_t Register(void* context, void* argument);

private:
    // The handle whose address the per-account names carry; the names are removed with the
    // same text they were registered with.
    ServiceHandle* service_ = nullptr;
};
