#pragma once

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/api/CommandRecords.h"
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
    using Callback = api::CommandCallback;

    // ---- argument records of the connection commands ----

    using MessageHistoryRequest = api::MessageHistoryRequest;
    using AdAction = api::AdAction;
    using TileRequest = api::TileRequest;
    using ImageRequest = api::ImageRequest;
    using AvatarFetchRequest = api::AvatarFetchRequest;

    // ---- argument records of the account commands ----

    using IgnoreRequest = api::IgnoreRequest;
    using IdentityRequest = api::IdentityRequest;
    using SetAvatarRequest = api::SetAvatarRequest;
    using AcceptContactRequest = api::AcceptContactRequest;
    using AdminContactRequest = api::AdminContactRequest;
    using AddContactRequest = api::AddContactRequest;
    using ContactHandleRequest = ::ContactHandleRequest;
    using BlockedContactsRequest = api::BlockedContactsRequest;
    using GroupUpdateRequest = api::GroupUpdateRequest;
    using GroupSubscribeRequest = api::GroupSubscribeRequest;
    using CreateGroupRequest = api::CreateGroupRequest;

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
    static std::size_t GetImage(void* context, void* argument);
    static std::size_t SendSubProfileUpdatePacket(void* context, void* argument);

    // ---- web-service commands (WebServiceCommands.cpp; records in WebServiceRecords.h) ----

    static std::size_t CreateGroupWeb(void* context, void* argument);
    static std::size_t UpdateGroupWeb(void* context, void* argument);
    static std::size_t GroupInfo(void* context, void* argument);
    static std::size_t GroupSubscriptionInfo(void* context, void* argument);
    static std::size_t GroupSubscriptionSubscribe(void* context, void* argument);
    static std::size_t ProductInfo(void* context, void* argument);
    static std::size_t ProductPurchase(void* context, void* argument);
    static std::size_t MessagePackSend(void* context, void* argument);
    static std::size_t MessagePackCancel(void* context, void* argument);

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
