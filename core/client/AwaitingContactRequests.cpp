#include "core/client/AwaitingContactRequests.h"

#include "core/api/ApiServices.h"

#include <utility>

AwaitingContactRequests::AwaitingContactRequests(ServiceHandle* service)
    : service_(api::VX_RetainService(service)) {}

AwaitingContactRequests::~AwaitingContactRequests() {
    api::VX_ReleaseService(std::exchange(service_, nullptr));
    Clear();
}

void AwaitingContactRequests::Add(std::int64_t requestId, const std::string& message,
                                  Q::Contact* contact) {
    counted_ptr<AwaitingContact> record(new AwaitingContact(service_, contact, requestId, message));
    // The assignment drops the old record, which leaves the list behind the new one.
    requests_[requestId] = std::move(record);
}

void AwaitingContactRequests::Remove(std::int64_t requestId) {
    const auto it = requests_.find(requestId);
    if (it == requests_.end()) {
        return;
    }
    // Out of the map before the record dies: its token publishes the count, whose
    // subscribers may read the store.
    counted_ptr<AwaitingContact> dropped = std::move(it->second);
    requests_.erase(it);
}

void AwaitingContactRequests::Clear() {
    Requests dropped;
    dropped.swap(requests_);
}

void AwaitingContactRequests::SetService(ServiceHandle* service) {
    ServiceHandle* const old = std::exchange(service_, api::VX_RetainService(service));
    api::VX_ReleaseService(old);
}
