#pragma once

#include "core/libcommon/Singleton.h"

#include <cstddef>
#include <vector>

class AwaitingContact;

// The list of contact requests on show, in the order they arrived. The awaiting-request
// views, the home list and the request menu read it and copy the records they show. Only
// AwaitingContactUI tokens change it.
class AwaitingContactsUI final : public fwk::Singleton<AwaitingContactsUI> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    AwaitingContactsUI() = default;
    [[nodiscard]] const std::vector<AwaitingContact*>& records() const { return records_; }

private:
    friend class AwaitingContactUI;

    // Both keep "Connection/AwaitingContacts" equal to the list's length.
    void add(AwaitingContact* record);
    void remove(AwaitingContact* record);
    void publishCount() const;

    std::vector<AwaitingContact*> records_;
};

// Puts one request on show for as long as it lives.
class AwaitingContactUI final {
public:
    explicit AwaitingContactUI(AwaitingContact* record);
    // Takes the first list entry of the record off the list.
    ~AwaitingContactUI();

    AwaitingContactUI(const AwaitingContactUI&) = delete;
    AwaitingContactUI& operator=(const AwaitingContactUI&) = delete;

    [[nodiscard]] AwaitingContact* record() const { return record_; }

private:
    AwaitingContact* record_ = nullptr;
};
