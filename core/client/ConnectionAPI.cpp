/*
 * Publishes the client's commands under names in the data store and takes them back. One constant
 * table pairs each command's declaration with its handler, and both the constructor and the
 * destructor walk that table, so a new row is registered and removed without further code. The
 * handlers are static members or free functions, so a call that arrives by name needs no
 * ConnectionAPI object. The only state is the service handle, which is read once and used for both
 * walks.
 */
#include "core/client/ConnectionAPI.h"

#include "core/api/Commands.h"
#include "core/client/ContactSearchCommand.h"
#include "core/client/GroupSearchCommand.h"
#include "core/client/Registration.h"
#include "core/client/VexilonClient.h"

namespace {

namespace commands = api::commands;
using api::Entry;

// Each handler goes in through its command's declaration, so that its argument type and the
// callers' are one. The "Connection/..." names stand as they are; the account commands are
// registered as "Service/<own service handle>/<name>", the registration as
// "ServiceType/<own service handle>/Register".
constexpr api::CommandEntry kCommands[] = {
    Entry<commands::SendBye, &ConnectionAPI::SendBye>(),
    Entry<commands::RequestServerTimeDelta, &ConnectionAPI::RequestServerTimeDelta>(),
    Entry<commands::RequestMessageHistory, &ConnectionAPI::RequestMessageHistory>(),
    Entry<commands::BalanceQuery, &ConnectionAPI::SendBalanceQuery>(),
    Entry<commands::AdvertAction, &ConnectionAPI::SendAdAction>(),
    Entry<commands::PLSSubmit, &ConnectionAPI::SendPLSSubmit>(),
    Entry<commands::PLSLoc, &ConnectionAPI::SendPLSLoc>(),
    Entry<commands::GetQuorvaneAvatar, &ConnectionAPI::GetQuorvaneAvatar>(),
    Entry<commands::GetTile, &ConnectionAPI::GetTile>(),
    Entry<commands::GetImage, &ConnectionAPI::GetImage>(),
    Entry<commands::SendSubProfileUpdate, &ConnectionAPI::SendSubProfileUpdatePacket>(),
    Entry<commands::CreateGroupWeb, &ConnectionAPI::CreateGroupWeb>(),
    Entry<commands::UpdateGroupWeb, &ConnectionAPI::UpdateGroupWeb>(),
    Entry<commands::GroupInfo, &ConnectionAPI::GroupInfo>(),
    Entry<commands::GroupSubscriptionInfo, &ConnectionAPI::GroupSubscriptionInfo>(),
    Entry<commands::GroupSubscriptionSubscribe, &ConnectionAPI::GroupSubscriptionSubscribe>(),
    Entry<commands::ProductInfo, &ConnectionAPI::ProductInfo>(),
    Entry<commands::ProductPurchase, &ConnectionAPI::ProductPurchase>(),
    Entry<commands::MessagePackSend, &ConnectionAPI::MessagePackSend>(),
    Entry<commands::MessagePackCancel, &ConnectionAPI::MessagePackCancel>(),
    // Provider queries of the windows.
    Entry<commands::SearchGroups, &SearchGroupsCommand>(),
    Entry<commands::SearchContacts, &SearchContactsCommand>(),

    Entry<commands::RequestProfile, &ConnectionAPI::RequestProfile>(),
    Entry<commands::SetIgnore, &ConnectionAPI::SetIgnore>(),
    Entry<commands::SetIdentity, &ConnectionAPI::SetIdentity>(),
    Entry<commands::SetAvatar, &ConnectionAPI::SetAvatar>(),
    Entry<commands::SetPresenceStatus, &ConnectionAPI::SetPresenceStatus>(),
    Entry<commands::SetNotifications, &ConnectionAPI::SetNotifications>(),
    Entry<commands::AcceptContact, &ConnectionAPI::AcceptContact>(),
    Entry<commands::DeleteContact, &ConnectionAPI::DeleteContact>(),
    Entry<commands::AdminContact, &ConnectionAPI::AdminContact>(),
    Entry<commands::AddContact, &ConnectionAPI::AddContact>(),
    Entry<commands::GetMyHandle, &ConnectionAPI::GetMyHandle>(),
    Entry<commands::GetContactHandle, &ConnectionAPI::GetContactHandle>(),
    Entry<commands::GetBlockedContacts, &ConnectionAPI::GetBlockedContacts>(),
    Entry<commands::GroupUpdate, &ConnectionAPI::GroupUpdate>(),
    Entry<commands::JoinGroup, &ConnectionAPI::JoinGroup>(),
    Entry<commands::LeaveGroup, &ConnectionAPI::LeaveGroup>(),
    Entry<commands::CreateGroup, &ConnectionAPI::CreateGroup>(),

    Entry<commands::Register, &ConnectionAPI::Register>(),
};

} // namespace

// The client must be installed before this runs, since its instance is dereferenced at once to get
// the service handle. The handle is kept because the account names are built from its address:
// removal has to form the same text again.
ConnectionAPI::ConnectionAPI() : service_(VexilonClient::Instance()->MyService()) {
    for (const api::CommandEntry& command : kCommands) {
        // The last argument is null for every row, as there is no object that a static handler
        // would need to be given.
        api::RegisterCommand(command, service_, nullptr);
    }
}

// Uses the stored handle and does not ask the client again, so the names match those registered
// even if the client would by now answer with another handle, and the client's instance is not
// needed here.
ConnectionAPI::~ConnectionAPI() {
    for (const api::CommandEntry& command : kCommands) {
        // Goes through the same rows as the constructor; a row registered anywhere else would not
        // be removed by this loop.
        api::UnregisterCommand(command, service_);
    }
}

// Lets the registration stand in the table like the other members while its work stays in
// Registration. Context, request and result pass through unchanged, so what the caller gets back
// is decided there alone.
std::size_t ConnectionAPI::Register(void* context, const api::RegisterRequest& request) {
    return Registration::Register(context, request);
}
