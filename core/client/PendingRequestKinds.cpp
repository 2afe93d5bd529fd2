/*
 * Acts on the server's answers to requests in flight, with one class for each kind of request.
 * OnResponse gets the code and returns true when the request is finished, or false when more
 * answers are to come, which only message history and stored messages do, on code 0. Requests that
 * need a group or contact later hold a reference from construction to destruction, so that it is
 * still there when the answer arrives. Results go to the host's state, to the api objects or to
 * the caller's callback.
 */
#include "core/client/PendingRequestKinds.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/RequestHost.h"
#include "support/logging/VxLog.h"

namespace {

constexpr long long kCodeOk = 0;
constexpr long long kCodeEnd = 8;
// "connection.state" while stored messages are fetched, and once they are.
constexpr int kSyncMessages = 70;
constexpr int kConnected = 100;
// The contact list is the group of id 0.
constexpr long long kContactListGroup = 0;

} // namespace

// ---- with callback ----

PendingRequests::PendingRequestWithCallback::PendingRequestWithCallback(fwk::VexilonPacket& packet,
                                                                        Callback function,
                                                                        void* context)
    : PendingRequest(packet), function_(function), context_(context) {}

void PendingRequests::PendingRequestWithCallback::ClearCallbackIf(Callback function,
                                                                  void* context) {
    // Both have to match, so that a request with the same function but another context keeps its
    // callback. Afterwards an answer is still handled, just without the call.
    if (function_ == function && context_ == context) {
        function_ = nullptr;
        context_ = nullptr;
    }
}

void PendingRequests::PendingRequestWithCallback::Complete(long long& code) const {
    if (function_ != nullptr) {
        // The code goes by address: what the callback writes there is what the caller of Complete
        // goes on with.
        function_(context_, &code);
    }
}

bool PendingRequests::PendingRequestWithCallback::OnResponse(long long code, const char* /*text*/) {
    Complete(code);
    return true;
}

// ---- message history ----

PendingRequests::PendingRequest_MesgHist::PendingRequest_MesgHist(fwk::VexilonPacket& packet,
                                                                  Callback function, void* context)
    : PendingRequestWithCallback(packet, function, context),
      sourceId_(packet.HasHeader("From-Private") ? packet.GetHeaderInt64("Source-Id") : 0) {}

bool PendingRequests::PendingRequest_MesgHist::OnResponse(long long code, const char* /*text*/) {
    // Runs first and may change the code that the tests below use: a callback that turns 0 into 8
    // ends the history at once.
    Complete(code);
    if (code == kCodeOk) {
        VX_LOG(logging::kLogInfo, "Start of MESG HIST response.");
        // The host points at this request while the history comes in, so the request has to stay
        // pending, hence the false below.
        Host().SetHistoryTarget(this);
        Host().SetHistoryPeerId(sourceId_);
        return false;
    }
    if (code == kCodeEnd) {
        VX_LOG(logging::kLogInfo, "End of MESG HIST response.");
    } else {
        VX_LOG(logging::kLogError, "Failed Retrieving Message History: %lld", code);
    }
    // Reached by code 8 and by every failure, so that the host does not go on pointing at a
    // finished request.
    Host().SetHistoryTarget(nullptr);
    Host().SetHistoryPeerId(0);
    return true;
}

// ---- leaving a group ----

PendingRequests::PendingRequest_GroupUnsub::PendingRequest_GroupUnsub(fwk::VexilonPacket& packet,
                                                                      Q::Group* group)
    : PendingRequest(packet), group_(group) {
    api::VX_RetainGroup(group_);
}

PendingRequests::PendingRequest_GroupUnsub::~PendingRequest_GroupUnsub() {
    api::VX_ReleaseGroup(group_);
}

bool PendingRequests::PendingRequest_GroupUnsub::OnResponse(long long code, const char* /*text*/) {
    if (group_ == nullptr) {
        return true;
    }
    if (code == kCodeOk) {
        // Read before the deletion, which goes by id. The reference held here is released
        // separately, when the request is destroyed.
        const long long id = api::VX_GetGroupId(group_);
        VX_LOG(logging::kLogInfo, "Successfully left group %lld", id);
        api::VX_DeleteGroup(id);
    } else {
        VX_LOG(logging::kLogError, "ERROR: Could not leave group, code - %lld", code);
        VX_GROUPDATA record;
        record.uFlags = VX_GROUPDATA::kState;
        record.nState = 0;
        api::VX_UpdateGroup(group_, &record);
    }
    return true;
}

// ---- blocking ----

PendingRequests::PendingRequest_ContactBlock::PendingRequest_ContactBlock(
    fwk::VexilonPacket& packet, long long contactId, std::int32_t mask, bool remove)
    : PendingRequest(packet), contactId_(contactId), mask_(mask), setFlags_(!remove) {}

bool PendingRequests::PendingRequest_ContactBlock::OnResponse(long long code,
                                                              const char* /*text*/) {
    if (code != kCodeOk) {
        return true;
    }
    Q::Contact* const contact = Host().GetContact(contactId_, true);
    if (contact == nullptr) {
        VX_LOG(logging::kLogError,
               "FAIL - Block/Unblock operation tried to get non-existent handle for ID: %lld",
               contactId_);
        return true;
    }
    if (setFlags_) {
        VX_LOG(logging::kLogInfo, "Successful block operation on contact %lld", contactId_);
    } else {
        VX_LOG(logging::kLogInfo, "Successful unblock operation on contact %lld", contactId_);
    }
    VX_CONTACTDATA record;
    record.uFlags = VX_CONTACTDATA::kBlockFlags;
    // Bits outside the mask keep their value: with flags 1, setting mask 4 gives 5, and with flags
    // 5, removing mask 4 gives 1.
    record.blockFlags = setFlags_ ? (contact->blockFlags | mask_) : (contact->blockFlags & ~mask_);
    api::VX_UpdateContact(contact, &record, false);
    const auto id = static_cast<std::uint64_t>(contactId_);
    // Read after the update. The id leaves the set only when no bit remains: flags 3 with mask 1
    // removed give 2, and the id stays in.
    if (contact->blockFlags == 0) {
        Host().BlockedIds().erase(id);
    } else {
        Host().BlockedIds().insert(id);
    }
    // Comes after the set has changed, so that listeners reading it find the new state.
    api::emitEvent<api::events::ContactsBlockedChanged>();
    return true;
}

// ---- deleting a contact ----

PendingRequests::PendingRequest_ContactDelete::PendingRequest_ContactDelete(
    fwk::VexilonPacket& packet, Q::Contact* contact)
    : PendingRequest(packet), contact_(api::VX_RetainContact(contact)) {}

PendingRequests::PendingRequest_ContactDelete::~PendingRequest_ContactDelete() {
    api::VX_ReleaseContact(contact_);
}

bool PendingRequests::PendingRequest_ContactDelete::OnResponse(long long code,
                                                               const char* /*text*/) {
    if (code != kCodeOk || contact_ == nullptr) {
        return true;
    }
    VX_LOG(logging::kLogInfo, "Successfully deleted contact %lld", api::VX_GetContactId(contact_));
    Q::Group* const contactList = api::VX_GetGroup(kContactListGroup, false);
    // Without a contact list there is nothing to leave. The handle obtained above is released once
    // the member is removed.
    if (contactList != nullptr) {
        api::VX_RemoveGroupMember(contactList, contact_);
        api::VX_ReleaseGroup(contactList);
    }
    return true;
}

// ---- stored messages ----

PendingRequests::PendingRequest_MesgStored::PendingRequest_MesgStored(fwk::VexilonPacket& packet)
    : PendingRequest(packet) {}

bool PendingRequests::PendingRequest_MesgStored::OnResponse(long long code, const char* /*text*/) {
    // Messages are still coming, so the request stays pending for the closing code.
    if (code == kCodeOk) {
        return false;
    }
    if (code == kCodeEnd) {
        VX_LOG(logging::kLogInfo, "End of stored messages.");
    } else {
        // A failure goes on to the same end as code 8; otherwise it would not take a login from
        // state 70 to 100.
        VX_LOG(logging::kLogError, "Failed Retrieving Stored Messages: %lld", code);
    }
    // The login's synchronisation ends here; in any other state there is nothing to end.
    if (api::VX_GetVariableInt("connection.state") == kSyncMessages) {
        Host().SetConnectionState(kConnected);
    }
    return true;
}

// ---- answering a contact request ----

PendingRequests::PendingRequest_AddContactResp::PendingRequest_AddContactResp(
    fwk::VexilonPacket& packet)
    : PendingRequest(packet) {}

bool PendingRequests::PendingRequest_AddContactResp::OnResponse(long long code,
                                                                const char* /*text*/) {
    if (code == kCodeOk) {
        // The id comes from the request's own packet, not from the answer, so it names the contact
        // whose request was answered. The request is finished whatever the code.
        Host().AwaitingContacts().Remove(
            static_cast<std::int64_t>(Packet().GetHeaderInt64("Source-Id")));
    }
    return true;
}
