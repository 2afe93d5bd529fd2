#pragma once

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/api/CommandRecords.h"
#include "core/api/ContactSearchRecords.h"
#include "core/api/GroupSearchRecords.h"
#include "core/api/RegistrationRecords.h"
#include "core/api/TypedCommands.h"
#include "core/api/WebServiceRecords.h"

#include <cstdint>

struct DataMapHandle;

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

// One declaration per string-named command: the name it is registered under and its
// argument. Callers write api::call<api::commands::DeleteContact>(service, contact); the
// command table registers each handler through the same declaration.
namespace api::commands {

template <class Passing, class Result = std::size_t>
using Connection = CommandDeclaration<CommandScope::Named, Passing, Result>;
template <class Passing, class Result = std::size_t>
using Account = CommandDeclaration<CommandScope::Service, Passing, Result>;

// ---- "Connection/..." ----

// Seconds the server keeps the session; null closes the link without "BYE".
struct SendBye : Connection<passing::Pointer<const std::uint32_t>> {
    static constexpr char kName[] = "Connection/SendBye";
};
// Receives the server clock's offset in seconds.
struct RequestServerTimeDelta : Connection<passing::Record<std::int32_t>> {
    static constexpr char kName[] = "Connection/RequestServerTimeDelta";
};
struct RequestMessageHistory : Connection<passing::Record<const MessageHistoryRequest>> {
    static constexpr char kName[] = "Connection/RequestMessageHistory";
};
struct BalanceQuery : Connection<passing::Nothing> {
    static constexpr char kName[] = "Connection/BalanceQuery";
};
struct AdvertAction : Connection<passing::Record<const AdAction>> {
    static constexpr char kName[] = "Connection/AdvertAction";
};
struct PLSSubmit : Connection<passing::Pointer<const DataMapHandle>> {
    static constexpr char kName[] = "Connection/PLSSubmit";
};
struct PLSLoc : Connection<passing::Pointer<const DataMapHandle>> {
    static constexpr char kName[] = "Connection/PLSLoc";
};
struct GetQuorvaneAvatar : Connection<passing::Record<const AvatarFetchRequest>> {
    static constexpr char kName[] = "Connection/GetQuorvaneAvatar";
};
struct GetTile : Connection<passing::Record<const TileRequest>> {
    static constexpr char kName[] = "Connection/GetTile";
};
struct GetImage : Connection<passing::Record<const ImageRequest>> {
    static constexpr char kName[] = "Connection/GetImage";
};
struct SendSubProfileUpdate : Connection<passing::Pointer<const DataMapHandle>> {
    static constexpr char kName[] = "Connection/SendSubProfileUpdate";
};

// The web-service commands.
struct CreateGroupWeb : Connection<passing::Record<const CreateGroupWebArgs>> {
    static constexpr const char* kName = kCreateGroupWebCommand;
};
struct UpdateGroupWeb : Connection<passing::Record<const UpdateGroupWebArgs>> {
    static constexpr const char* kName = kUpdateGroupWebCommand;
};
struct GroupInfo : Connection<passing::Record<const GroupInfoArgs>> {
    static constexpr const char* kName = kGroupInfoCommand;
};
struct GroupSubscriptionInfo : Connection<passing::Record<const GroupSubscriptionInfoArgs>> {
    static constexpr const char* kName = kGroupSubscriptionInfoCommand;
};
struct GroupSubscriptionSubscribe
    : Connection<passing::Record<const GroupSubscriptionSubscribeArgs>> {
    static constexpr const char* kName = kGroupSubscriptionSubscribeCommand;
};
struct ProductInfo : Connection<passing::Record<const ProductInfoArgs>> {
    static constexpr const char* kName = kProductInfoCommand;
};
struct ProductPurchase : Connection<passing::Record<const ProductPurchaseArgs>> {
    static constexpr const char* kName = kProductPurchaseCommand;
};
struct MessagePackSend : Connection<passing::Record<const MessagePackSendArgs>> {
    static constexpr const char* kName = kMessagePackSendCommand;
};
struct MessagePackCancel : Connection<passing::Record<const MessagePackCancelArgs>> {
    static constexpr const char* kName = kMessagePackCancelCommand;
};

// The windows' provider queries.
struct SearchGroups : Connection<passing::Record<const GroupSearchCommand>> {
    static constexpr char kName[] = "Connection/SearchGroups";
};
struct SearchContacts : Connection<passing::Record<const ContactSearchCommand>> {
    static constexpr char kName[] = "Connection/SearchContacts";
};

// ---- "Service/<own service handle>/..." ----

// The user id whose profile is asked for.
struct RequestProfile : Account<passing::Record<const std::uint64_t>> {
    static constexpr char kName[] = "RequestProfile";
};
struct SetIgnore : Account<passing::Record<const IgnoreRequest>> {
    static constexpr char kName[] = "SetIgnore";
};
struct SetIdentity : Account<passing::Record<const IdentityRequest>> {
    static constexpr char kName[] = "SetIdentity";
};
struct SetAvatar : Account<passing::Record<const SetAvatarRequest>> {
    static constexpr char kName[] = "SetAvatar";
};
// The online status asked for.
struct SetPresenceStatus : Account<passing::Record<const std::int32_t>> {
    static constexpr char kName[] = "SetPresenceStatus";
};
struct SetNotifications : Account<passing::Flag> {
    static constexpr char kName[] = "SetNotifications";
};
struct AcceptContact : Account<passing::Record<const AcceptContactRequest>> {
    static constexpr char kName[] = "AcceptContact";
};
// The contact to remove; it travels as the address of a contact pointer.
struct DeleteContact : Account<passing::AddressOf<Q::Contact>> {
    static constexpr char kName[] = "DeleteContact";
};
struct AdminContact : Account<passing::Record<const AdminContactRequest>> {
    static constexpr char kName[] = "AdminContact";
};
struct AddContact : Account<passing::Record<const AddContactRequest>> {
    static constexpr char kName[] = "AddContact";
};
// The user's own contact, or null while the client does not know the own user id.
struct GetMyHandle : Account<passing::Nothing, Q::Contact*> {
    static constexpr char kName[] = "GetMyHandle";
};
struct GetContactHandle : Account<passing::Record<ContactHandleRequest>> {
    static constexpr char kName[] = "GetContactHandle";
};
struct GetBlockedContacts : Account<passing::Record<BlockedContactsRequest>> {
    static constexpr char kName[] = "GetBlockedContacts";
};
struct GroupUpdate : Account<passing::Record<const GroupUpdateRequest>> {
    static constexpr char kName[] = "GroupUpdate";
};
// Joins a group by name (and password).
struct JoinGroup : Account<passing::Record<const GroupSubscribeRequest>> {
    static constexpr char kName[] = "GroupSubscribe";
};
// The group itself.
struct LeaveGroup : Account<passing::Pointer<Q::Group>> {
    static constexpr char kName[] = "LeaveGroup";
};
struct CreateGroup : Account<passing::Record<const CreateGroupRequest>> {
    static constexpr char kName[] = "CreateGroup";
};

// ---- "ServiceType/<own service handle>/Register" ----

struct Register
    : CommandDeclaration<CommandScope::ServiceType, passing::Record<const RegisterRequest>> {
    static constexpr char kName[] = "Register";
};

// ---- the chat windows ----

// Opens (or brings forward) the chat window of a contact.
struct OpenContactChat : Connection<passing::Pointer<Q::Contact>> {
    static constexpr char kName[] = "Messaging/Chat/Contact";
};
// Opens (or brings forward) the chat window of a group.
struct OpenGroupChat : Connection<passing::Pointer<Q::Group>> {
    static constexpr char kName[] = "Messaging/Chat/Group";
};

} // namespace api::commands
