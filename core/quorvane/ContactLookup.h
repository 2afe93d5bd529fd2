#pragma once

#include "core/api/CommandRecords.h"

#include <cstdint>

struct ServiceHandle;

// The protocol client's contacts as the conversation store reaches them: through the
// account's registered functions, so that the store needs no link to the client.

// The argument record of "Service/%p/GetContactHandle".
using ContactHandleRequest = api::ContactHandleRequest;

// The user's own contact ("Service/%p/GetMyHandle" of the service); null when unknown.
[[nodiscard]] Q::Contact* FindMyContact(ServiceHandle* service);

// The client's contact of that id ("Service/%p/GetContactHandle" of the service), never
// made here; null when the client does not know it. The client keeps the contact alive.
[[nodiscard]] Q::Contact* FindContact(ServiceHandle* service, std::int64_t id);
