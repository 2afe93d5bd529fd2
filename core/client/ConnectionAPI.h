#pragma once

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/api/CommandRecords.h"
#include "core/api/Events.h"
#include "core/api/RegistrationRecords.h"
#include "core/api/WebServiceRecords.h"
#include "core/client/ProfileSync.h"
#include "core/libcommon/Singleton.h"
#include "core/quorvane/ContactLookup.h"

#include <cstddef>
#include <cstdint>

struct DataMapHandle;
struct ServiceHandle;

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

// The argument of the event "autotext/parse" (api::events::AutotextParse).
using AutotextParseRecord = api::AutotextParseRecord;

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
    using ContactHandleRequest = api::ContactHandleRequest;
    using BlockedContactsRequest = api::BlockedContactsRequest;
    using GroupUpdateRequest = api::GroupUpdateRequest;
    using GroupSubscribeRequest = api::GroupSubscribeRequest;
    using CreateGroupRequest = api::CreateGroupRequest;

    ~ConnectionAPI() override;

    // ---- connection commands (ConnectionCommands.cpp) ----
    // Each handler takes the argument that its declaration in core/api/Commands.h names.

    static std::size_t SendBye(void* context, const std::uint32_t* seconds);
    static std::size_t RequestServerTimeDelta(void* context, std::int32_t& delta);
    static std::size_t RequestMessageHistory(void* context, const MessageHistoryRequest& request);
    static std::size_t SendBalanceQuery(void* context);
    static std::size_t SendAdAction(void* context, const AdAction& action);
    static std::size_t SendPLSSubmit(void* context, const DataMapHandle* report);
    static std::size_t SendPLSLoc(void* context, const DataMapHandle* report);
    static std::size_t GetQuorvaneAvatar(void* context, const AvatarFetchRequest& request);
    static std::size_t GetTile(void* context, const TileRequest& request);
    static std::size_t GetImage(void* context, const ImageRequest& request);
    static std::size_t SendSubProfileUpdatePacket(void* context, const DataMapHandle* map);

    // ---- web-service commands (WebServiceCommands.cpp; records in WebServiceRecords.h) ----

    static std::size_t CreateGroupWeb(void* context, const api::CreateGroupWebArgs& args);
    static std::size_t UpdateGroupWeb(void* context, const api::UpdateGroupWebArgs& args);
    static std::size_t GroupInfo(void* context, const api::GroupInfoArgs& args);
    static std::size_t GroupSubscriptionInfo(void* context,
                                             const api::GroupSubscriptionInfoArgs& args);
    static std::size_t GroupSubscriptionSubscribe(void* context,
                                                  const api::GroupSubscriptionSubscribeArgs& args);
    static std::size_t ProductInfo(void* context, const api::ProductInfoArgs& args);
    static std::size_t ProductPurchase(void* context, const api::ProductPurchaseArgs& args);
    static std::size_t MessagePackSend(void* context, const api::MessagePackSendArgs& args);
    static std::size_t MessagePackCancel(void* context, const api::MessagePackCancelArgs& args);

    // ---- account commands (AccountCommands.cpp) ----

    static std::size_t RequestProfile(void* context, const std::uint64_t& userId);
    static std::size_t SetIgnore(void* context, const IgnoreRequest& request);
    static std::size_t SetIdentity(void* context, const IdentityRequest& request);
    static std::size_t SetAvatar(void* context, const SetAvatarRequest& request);
    static std::size_t SetPresenceStatus(void* context, const std::int32_t& status);
    static std::size_t SetNotifications(void* context, bool notify);
    static std::size_t AcceptContact(void* context, const AcceptContactRequest& request);
    static std::size_t DeleteContact(void* context, Q::Contact* contact);
    static std::size_t AdminContact(void* context, const AdminContactRequest& request);
    static std::size_t AddContact(void* context, const AddContactRequest& request);
    static Q::Contact* GetMyHandle(void* context);
    static std::size_t GetContactHandle(void* context, ContactHandleRequest& request);
    static std::size_t GetBlockedContacts(void* context, BlockedContactsRequest& request);

    // ---- the user's groups (GroupCommands.cpp) ----

    static std::size_t GroupUpdate(void* context, const GroupUpdateRequest& request);
    // "GroupSubscribe": joins a group by name.
    static std::size_t JoinGroup(void* context, const GroupSubscribeRequest& request);
    static std::size_t LeaveGroup(void* context, Q::Group* group);
    static std::size_t CreateGroup(void* context, const CreateGroupRequest& request);

    // "ServiceType/%p/Register": the account registration (Registration::Register).
    static std::size_t Register(void* context, const api::RegisterRequest& request);

private:
    // The handle whose address the per-account names carry; the names are removed with the
    // same text they were registered with.
    ServiceHandle* service_ = nullptr;
};
