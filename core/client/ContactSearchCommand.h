#pragma once

#include "core/api/ContactSearchRecords.h"

#include <cstddef>

// "Connection/SearchContacts": a contact search (api::ContactSearchCommand) sent as a provider
// query at the front of the client's web-request queue. Returns 1 when the search was queued,
// 0 for a missing record. Main thread only.
std::size_t SearchContactsCommand(void* context, const api::ContactSearchCommand& command);
