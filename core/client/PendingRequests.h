#pragma once

#include "core/api/counted_ptr.h"
#include "core/libcommon/VexilonObject.h"

#include <cstdint>
#include <map>

class RequestHost;

// The requests that wait for a "RESPONSE", keyed by the "Mesg-Id" of their packets. The
// protocol client owns one table; every tracked client command, the stored-message request
// and every block of an outgoing chat message go through it. Main thread only.
class PendingRequests final {
public:
    // The completion of a request: the caller's context and the response code, which a
    // message-history callback may change.
    using Callback = void (*)(void* context, long long* code);

    // One request: its Mesg-Id and a copy of the packet it sends. Held by counted handles.
    class PendingRequest {
    public:
        // Takes the packet's "Mesg-Id", or stamps a fresh one into the caller's packet when it
        // has none, and then copies the packet whole (flags, headers, body).
        explicit PendingRequest(fwk::VexilonPacket& packet);
        virtual ~PendingRequest() = default;
        PendingRequest(const PendingRequest&) = delete;
        PendingRequest& operator=(const PendingRequest&) = delete;

        // Forgets the completion callback when it is this function with this context.
        virtual void ClearCallbackIf(Callback function, void* context);
        // One response to the request: true when it is finished, false when more responses
        // under the same Mesg-Id are to come. Code 100 means the request was not sent.
        virtual bool OnResponse(long long code, const char* text) = 0;

        [[nodiscard]] long long MesgId() const { return mesgId_; }
        [[nodiscard]] fwk::VexilonPacket& Packet() { return packet_; }
        [[nodiscard]] const fwk::VexilonPacket& Packet() const { return packet_; }

    protected:
        // The client of the table that tracks the request; set before any response.
        [[nodiscard]] RequestHost& Host() const { return *host_; }

    private:
        friend class PendingRequests;

        long long mesgId_ = 0;
        fwk::VexilonPacket packet_;
        RequestHost* host_ = nullptr;
    };

    // The request kinds (PendingRequestKinds.h).
    class PendingRequestWithCallback;
    class PendingRequest_MesgHist;
    class PendingRequest_GroupUnsub;
    class PendingRequest_ContactBlock;
    class PendingRequest_ContactDelete;
    class PendingRequest_MesgStored;
    class PendingRequest_AddContactResp;

    using Handle = counted_ptr<PendingRequest>;
    using Table = std::map<long long, Handle>;

    // Bound to the protocol client (ClientRequestHost()).
    PendingRequests();
    explicit PendingRequests(RequestHost& host);
    ~PendingRequests();
    PendingRequests(const PendingRequests&) = delete;
    PendingRequests& operator=(const PendingRequests&) = delete;

    // Offline ("connection.state" 0): the request answers 100 at once and is not kept.
    // Otherwise it is kept under its Mesg-Id (replacing an equal one) and a copy of its
    // packet is written, so that the kept packet stays whole for a resend. Returns the
    // write's result, or the immediate answer's.
    bool Send(const Handle& request);
    // Keeps the request without writing anything; an equal Mesg-Id is replaced.
    void Add(const Handle& request);
    // Offers one response: false when no request has the id. Otherwise the request leaves
    // the table for its answer and comes back when it wants more.
    bool HandleResponse(long long mesgId, long long code, const char* text);
    // Writes again, in Mesg-Id order, every kept request whose Mesg-Id is above the
    // threshold (after a resumed session); the table stays as it is.
    void ResendAll(unsigned long long threshold);
    // Fails every kept request with 100 in Mesg-Id order and empties the table (the session
    // ended). Requests sent by those answers are new ones and stay.
    void Clear();
    // Asks every kept request to forget this callback.
    void CancelCallbacks(Callback function, void* context);

    [[nodiscard]] const Table& Requests() const { return table_; }

private:
    void Store(const Handle& request);
    bool Write(PendingRequest& request);

    RequestHost& host_;
    Table table_;
};

// The counted handle of a request.
using counted_request = PendingRequests::Handle;
