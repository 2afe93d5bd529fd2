#pragma once

#include "core/api/AwaitingContact.h"
#include "core/api/counted_ptr.h"

#include <cstdint>
#include <map>
#include <string>

struct ServiceHandle;

namespace Q {
class Contact;
} // namespace Q

// The protocol client's contact requests that wait for an answer, one per asking user. The
// store holds the only count of each record, so dropping an entry takes the request off
// the user interface's list.
class AwaitingContactRequests final {
public:
    using Requests = std::map<std::int64_t, counted_ptr<AwaitingContact>>;

    // Takes a reference of the service; the records are made with it.
    explicit AwaitingContactRequests(ServiceHandle* service);
    // Releases the service, then the records.
    ~AwaitingContactRequests();

    AwaitingContactRequests(const AwaitingContactRequests&) = delete;
    AwaitingContactRequests& operator=(const AwaitingContactRequests&) = delete;

    // A new record under the asker's id; one already there is dropped and replaced.
    void Add(std::int64_t requestId, const std::string& message, Q::Contact* contact);
    // Drops the request of that id; an unknown id does nothing.
    void Remove(std::int64_t requestId);
    // Drops every request.
    void Clear();
    // Releases the old service and takes a reference of the new one.
    void SetService(ServiceHandle* service);

    [[nodiscard]] const Requests& requests() const { return requests_; }
    [[nodiscard]] ServiceHandle* service() const { return service_; }

private:
    Requests requests_;
    ServiceHandle* service_ = nullptr;
};
