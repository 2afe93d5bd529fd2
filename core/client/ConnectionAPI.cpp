#include "core/client/ConnectionAPI.h"

#include "core/api/ApiFunctions.h"
#include "core/api/FunctionNames.h"
#include "core/api/WebServiceRecords.h"
#include "core/client/ContactSearchCommand.h"
#include "core/client/GroupSearchCommand.h"
#include "core/client/Registration.h"
#include "core/client/VexilonClient.h"

#include <string>

namespace {

struct Command {
    const char* name;
    api::VX_Function handler;
};

// The connection commands, registered under their names as they stand.
constexpr Command kConnectionCommands[] = {
    {"Connection/SendBye", &ConnectionAPI::SendBye},
    {"Connection/RequestServerTimeDelta", &ConnectionAPI::RequestServerTimeDelta},
    {"Connection/RequestMessageHistory", &ConnectionAPI::RequestMessageHistory},
    {"Connection/BalanceQuery", &ConnectionAPI::SendBalanceQuery},
    {"Connection/AdvertAction", &ConnectionAPI::SendAdAction},
    {"Connection/PLSSubmit", &ConnectionAPI::SendPLSSubmit},
    {"Connection/PLSLoc", &ConnectionAPI::SendPLSLoc},
    {"Connection/GetQuorvaneAvatar", &ConnectionAPI::GetQuorvaneAvatar},
    {"Connection/GetTile", &ConnectionAPI::GetTile},
    {"Connection/GetImage", &ConnectionAPI::GetImage},
    {"Connection/SendSubProfileUpdate", &ConnectionAPI::SendSubProfileUpdatePacket},
    {api::kCreateGroupWebCommand, &ConnectionAPI::CreateGroupWeb},
    {api::kUpdateGroupWebCommand, &ConnectionAPI::UpdateGroupWeb},
    {api::kGroupInfoCommand, &ConnectionAPI::GroupInfo},
    {api::kGroupSubscriptionInfoCommand, &ConnectionAPI::GroupSubscriptionInfo},
    {api::kGroupSubscriptionSubscribeCommand, &ConnectionAPI::GroupSubscriptionSubscribe},
    {api::kProductInfoCommand, &ConnectionAPI::ProductInfo},
    {api::kProductPurchaseCommand, &ConnectionAPI::ProductPurchase},
    {api::kMessagePackSendCommand, &ConnectionAPI::MessagePackSend},
    {api::kMessagePackCancelCommand, &ConnectionAPI::MessagePackCancel},
    // Provider queries of the windows.
    {"Connection/SearchGroups", &SearchGroupsCommand},
    {"Connection/SearchContacts", &SearchContactsCommand},
};

// The account commands, registered as "Service/<own service handle>/<name>".
constexpr Command kAccountCommands[] = {
    {"RequestProfile", &ConnectionAPI::RequestProfile},
    {"SetIgnore", &ConnectionAPI::SetIgnore},
    {"SetIdentity", &ConnectionAPI::SetIdentity},
    {"SetAvatar", &ConnectionAPI::SetAvatar},
    {"SetPresenceStatus", &ConnectionAPI::SetPresenceStatus},
    {"SetNotifications", &ConnectionAPI::SetNotifications},
    {"AcceptContact", &ConnectionAPI::AcceptContact},
    {"DeleteContact", &ConnectionAPI::DeleteContact},
    {"AdminContact", &ConnectionAPI::AdminContact},
    {"AddContact", &ConnectionAPI::AddContact},
    {"GetMyHandle", &ConnectionAPI::GetMyHandle},
    {"GetContactHandle", &ConnectionAPI::GetContactHandle},
    {"GetBlockedContacts", &ConnectionAPI::GetBlockedContacts},
    {"GroupUpdate", &ConnectionAPI::GroupUpdate},
    {"GroupSubscribe", &ConnectionAPI::GroupSubscribe},
    {"LeaveGroup", &ConnectionAPI::LeaveGroup},
    {"CreateGroup", &ConnectionAPI::CreateGroup},
};

} // namespace

ConnectionAPI::ConnectionAPI() : service_(VexilonClient::Instance()->MyService()) {
    for (const Command& command : kConnectionCommands) {
        api::VX_RegisterFunction(command.name, command.handler, nullptr);
    }
    for (const Command& command : kAccountCommands) {
        const std::string name = api::ServiceFunctionName(service_, command.name);
        api::VX_RegisterFunction(name.c_str(), command.handler, nullptr);
    }
    api::VX_RegisterFunction(api::ServiceTypeFunctionName(service_, "Register").c_str(),
                             &ConnectionAPI::Register, nullptr);
}

ConnectionAPI::~ConnectionAPI() {
    for (const Command& command : kConnectionCommands) {
        api::VX_UnregisterFunction(command.name);
    }
    for (const Command& command : kAccountCommands) {
        api::VX_UnregisterFunction(api::ServiceFunctionName(service_, command.name).c_str());
    }
    api::VX_UnregisterFunction(api::ServiceTypeFunctionName(service_, "Register").c_str());
}

std::size_t ConnectionAPI::Register(void* context, void* argument) {
    return Registration::Register(context, argument);
}
