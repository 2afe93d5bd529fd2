#include "core/client/PendingRequests.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/client/RequestHost.h"
#include "support/logging/VxLog.h"

#include <utility>

namespace {

constexpr long long kNotSent = 100;

[[nodiscard]] unsigned long long MesgIdHeader(const fwk::VexilonPacket& packet) {
    return static_cast<unsigned long long>(packet.GetHeaderInt64("Mesg-Id"));
}

} // namespace

PendingRequests::PendingRequest::PendingRequest(fwk::VexilonPacket& packet)
    : mesgId_(static_cast<long long>(packet.GetHeaderInt64("Mesg-Id"))) {
    if (mesgId_ == 0) {
        mesgId_ = static_cast<long long>(api::VX_GetNextMessageId());
        packet.SetHeaderInt64("Mesg-Id", static_cast<std::uint64_t>(mesgId_));
    }
    packet_ = packet;
}

void PendingRequests::PendingRequest::ClearCallbackIf(Callback /*function*/, void* /*context*/) {}

PendingRequests::PendingRequests(RequestHost& host) : host_(host) {}

PendingRequests::~PendingRequests() = default;

bool PendingRequests::Send(const Handle& request) {
    if (!request) {
        return false;
    }
    request->host_ = &host_;
    if (api::VX_GetVariableInt("connection.state") == 0) {
        // Hold the request through its answer: the caller may have handed over its only
        // handle.
        const Handle keep = request;
        return keep->OnResponse(kNotSent, nullptr);
    }
    Store(request);
    VX_LOG(logging::kLogVerbose, "Sending %s %llu", request->packet_.command.c_str(),
           MesgIdHeader(request->packet_));
    return Write(*request);
}

void PendingRequests::Add(const Handle& request) {
    if (!request) {
        return;
    }
    request->host_ = &host_;
    Store(request);
}

void PendingRequests::Store(const Handle& request) {
    table_[request->mesgId_] = request;
}

bool PendingRequests::Write(PendingRequest& request) {
    // The connection cuts and enciphers what it writes in place; the kept packet must stay
    // whole so that a resumed session can send it again as it was.
    fwk::VexilonPacket copy = request.packet_;
    return host_.writePacket(copy);
}

bool PendingRequests::HandleResponse(long long mesgId, long long code, const char* text) {
    const auto it = table_.find(mesgId);
    if (it == table_.end()) {
        return false;
    }
    // The handler may send new requests or clear the table; this handle keeps the request.
    const Handle request = std::move(it->second);
    table_.erase(it);
    if (!request->OnResponse(code, text)) {
        Store(request);
    }
    return true;
}

void PendingRequests::ResendAll(unsigned long long threshold) {
    VX_LOG(logging::kLogVerbose, "Resending unacked pending requests > %llu", threshold);
    // Writing cannot change the table, but a copy of the handles costs little and keeps the
    // walk safe whatever the writer does.
    const Table kept = table_;
    for (const auto& [mesgId, request] : kept) {
        const unsigned long long id = MesgIdHeader(request->packet_);
        if (id > threshold) {
            VX_LOG(logging::kLogVerbose, "Resending %s %llu", request->packet_.command.c_str(), id);
            Write(*request);
        }
    }
}

void PendingRequests::Clear() {
    // Answers may send again (a message block puts its message back in the outgoing queue);
    // what they send is tracked anew and is not failed by this call.
    Table failing;
    failing.swap(table_);
    while (!failing.empty()) {
        const Handle request = std::move(failing.begin()->second);
        failing.erase(failing.begin());
        request->OnResponse(kNotSent, nullptr);
    }
}

void PendingRequests::CancelCallbacks(Callback function, void* context) {
    const Table kept = table_;
    for (const auto& [mesgId, request] : kept) {
        request->ClearCallbackIf(function, context);
    }
}
