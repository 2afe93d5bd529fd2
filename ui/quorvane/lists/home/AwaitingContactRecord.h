#pragma once

#include <cstdint>
#include <string>

class AwaitingContact;
struct ServiceHandle;

namespace Q {
class Contact;
} // namespace Q

namespace lists {

// A row's or a menu's own copy of a contact request: it holds references of the account and
// of the asker, so it outlives the request itself safely, and it never shows itself in the
// list of requests.
class AwaitingContactRecord final {
public:
    explicit AwaitingContactRecord(const AwaitingContact& record);
    AwaitingContactRecord(const AwaitingContactRecord& other);
    AwaitingContactRecord& operator=(const AwaitingContactRecord&) = delete;
    ~AwaitingContactRecord();

    [[nodiscard]] ServiceHandle* service() const { return service_; }
    [[nodiscard]] Q::Contact* contact() const { return contact_; }
    [[nodiscard]] std::int64_t requestId() const { return requestId_; }
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    ServiceHandle* service_ = nullptr;
    Q::Contact* contact_ = nullptr;
    std::int64_t requestId_ = 0;
    std::string message_;
};

} // namespace lists
