/*
 * Keeps the shown records in arrival order and publishes their number as a named variable; a
 * token's constructor and destructor drive both, so the variable follows each change at once.
 */
#include "core/api/AwaitingContactsUI.h"

#include "core/api/Data.h"

#include <algorithm>

void AwaitingContactsUI::add(AwaitingContact* record) {
    records_.push_back(record);
    publishCount();
}

void AwaitingContactsUI::remove(AwaitingContact* record) {
    // Compares addresses, not contents, and takes off one entry at most.
    const auto it = std::find(records_.begin(), records_.end(), record);
    if (it != records_.end()) {
        records_.erase(it);
    }
    publishCount();
}

void AwaitingContactsUI::publishCount() const {
    vexilon::Data::Instance()
        ->GetVariable("Connection/AwaitingContacts")
        ->SetInt(static_cast<int>(records_.size()));
}

AwaitingContactUI::AwaitingContactUI(AwaitingContact* record) : record_(record) {
    AwaitingContactsUI::Instance()->add(record_);
}

AwaitingContactUI::~AwaitingContactUI() {
    AwaitingContactsUI::Instance()->remove(record_);
}
