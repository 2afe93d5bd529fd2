#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct ServiceHandle;
class AwaitingContactUI;

namespace Q {
class Contact;
} // namespace Q

// One contact request that waits for the user's answer: who asked, through which account,
// and what he wrote. A record made by the store shows itself in the user interface's list
// for as long as it lives; copies (list items, menus) keep the contact and the account alive
// but never show themselves.
class AwaitingContact final {
public:
    // An empty record: no service, no contact, no text, not on show.
    AwaitingContact() = default;
    // Takes a reference of the service and of the contact and goes on show at once.
    AwaitingContact(ServiceHandle* service, Q::Contact* contact, std::int64_t requestId,
                    std::string message);
    // The same request, with references of its own, off the list.
    AwaitingContact(const AwaitingContact& other);
    AwaitingContact& operator=(const AwaitingContact&) = delete;
    // Leaves the list (when on show) and releases the contact and the service.
    ~AwaitingContact();

    [[nodiscard]] ServiceHandle* service() const { return service_; }
    [[nodiscard]] Q::Contact* contact() const { return contact_; }
    [[nodiscard]] std::int64_t requestId() const { return requestId_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] bool isShown() const { return ui_ != nullptr; }

    // 0 for every request as received; carried along by copies.
    std::int32_t state = 0;

private:
    ServiceHandle* service_ = nullptr;
    Q::Contact* contact_ = nullptr;
    std::int64_t requestId_ = 0;
    std::string message_;
    std::unique_ptr<AwaitingContactUI> ui_;
};
