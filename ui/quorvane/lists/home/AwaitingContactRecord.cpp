/*
 * Keeps an account and a contact alive for as long as a copied request exists: both constructors
 * retain the pair, and the destructor releases it once.
 */
#include "ui/quorvane/lists/home/AwaitingContactRecord.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/AwaitingContact.h"

namespace lists {

AwaitingContactRecord::AwaitingContactRecord(const AwaitingContact& record)
    : service_(api::VX_RetainService(record.service())),
      contact_(api::VX_RetainContact(record.contact())), requestId_(record.requestId()),
      message_(record.message()) {}

// Copying the bare pointers would leave two objects with one reference, which their destructors
// would then release twice.
AwaitingContactRecord::AwaitingContactRecord(const AwaitingContactRecord& other)
    : service_(api::VX_RetainService(other.service_)),
      contact_(api::VX_RetainContact(other.contact_)), requestId_(other.requestId_),
      message_(other.message_) {}

AwaitingContactRecord::~AwaitingContactRecord() {
    api::VX_ReleaseContact(contact_);
    api::VX_ReleaseService(service_);
}

} // namespace lists
