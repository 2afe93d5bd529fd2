/*
 * Ties a request's place on the shown list to its record's lifetime: construction takes both
 * references before the list learns of the record, and destruction goes the reverse way.
 */
#include "core/api/AwaitingContact.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/AwaitingContactsUI.h"

#include <utility>

AwaitingContact::AwaitingContact(ServiceHandle* service, Q::Contact* contact,
                                 std::int64_t requestId, std::string message)
    : service_(api::VX_RetainService(service)), contact_(api::VX_RetainContact(contact)),
      requestId_(requestId), message_(std::move(message)),
      ui_(std::make_unique<AwaitingContactUI>(this)) {}

// The token stays null here, so a copy neither adds to the published count nor touches the list
// when it dies.
AwaitingContact::AwaitingContact(const AwaitingContact& other)
    : state(other.state), service_(api::VX_RetainService(other.service_)),
      contact_(api::VX_RetainContact(other.contact_)), requestId_(other.requestId_),
      message_(other.message_) {}

AwaitingContact::~AwaitingContact() {
    // Off the list before the references go, so that no reader sees a record without them.
    ui_.reset();
    api::VX_ReleaseContact(contact_);
    api::VX_ReleaseService(service_);
}
