#pragma once

#include "core/client/PendingRequests.h"

#include <cstdint>

namespace Q {
class Contact;
class Group;
} // namespace Q

// A request whose answer goes to the caller's callback (adding a contact, joining or
// creating a group, a map tile; each chunk of a chunked web request, without callback).
class PendingRequests::PendingRequestWithCallback : public PendingRequests::PendingRequest {
public:
    PendingRequestWithCallback(fwk::VexilonPacket& packet, Callback function, void* context);

    void ClearCallbackIf(Callback function, void* context) override;
    // Calls the callback, when there is one, with every code; finished.
    bool OnResponse(long long code, const char* text) override;

protected:
    // The callback with the context and the code, which it may change.
    void Complete(long long& code) const;

private:
    Callback function_ = nullptr;
    void* context_ = nullptr;
};

// "MESG HIST": answered with code 0 when the history starts (more is coming), 8 at its end.
// While it runs, the user's own messages of a private history belong to the source.
class PendingRequests::PendingRequest_MesgHist final
    : public PendingRequests::PendingRequestWithCallback {
public:
    // The source is the packet's "Source-Id" when it has "From-Private", else 0.
    PendingRequest_MesgHist(fwk::VexilonPacket& packet, Callback function, void* context);

    bool OnResponse(long long code, const char* text) override;

    [[nodiscard]] std::uint64_t SourceId() const { return sourceId_; }

private:
    std::uint64_t sourceId_ = 0;
};

// "GROUP UNSUB": leaving a group; holds the group.
class PendingRequests::PendingRequest_GroupUnsub final : public PendingRequests::PendingRequest {
public:
    PendingRequest_GroupUnsub(fwk::VexilonPacket& packet, Q::Group* group);
    ~PendingRequest_GroupUnsub() override;

    // 0: the group is deleted. Otherwise it goes back from leaving to state 0.
    bool OnResponse(long long code, const char* text) override;

private:
    Q::Group* group_ = nullptr;
};

// "IGNORE": sets or clears block-flag bits of a contact.
class PendingRequests::PendingRequest_ContactBlock final : public PendingRequests::PendingRequest {
public:
    PendingRequest_ContactBlock(fwk::VexilonPacket& packet, long long contactId, std::int32_t mask,
                                bool remove);

    // 0: applies the mask to the contact and the blocked-id set. Failures change nothing.
    bool OnResponse(long long code, const char* text) override;

private:
    long long contactId_ = 0;
    std::int32_t mask_ = 0;
    bool setFlags_ = false;
};

// "CONTACT UPDATE" with "Remove": holds the contact.
class PendingRequests::PendingRequest_ContactDelete final : public PendingRequests::PendingRequest {
public:
    PendingRequest_ContactDelete(fwk::VexilonPacket& packet, Q::Contact* contact);
    ~PendingRequest_ContactDelete() override;

    // 0: the contact leaves the contact list (group 0). Failures change nothing.
    bool OnResponse(long long code, const char* text) override;

private:
    Q::Contact* contact_ = nullptr;
};

// "MESG STORED": code 0 while stored messages come, then 8 (or a failure) ends the
// synchronisation of a login.
class PendingRequests::PendingRequest_MesgStored final : public PendingRequests::PendingRequest {
public:
    explicit PendingRequest_MesgStored(fwk::VexilonPacket& packet);

    bool OnResponse(long long code, const char* text) override;
};

// "CONTACT ADD RESP": the user's answer to a contact request.
class PendingRequests::PendingRequest_AddContactResp final
    : public PendingRequests::PendingRequest {
public:
    explicit PendingRequest_AddContactResp(fwk::VexilonPacket& packet);

    // 0: the request of the packet's "Source-Id" stops waiting. Failures leave it waiting.
    bool OnResponse(long long code, const char* text) override;
};
