#pragma once

#include "core/api/GroupSearchRecords.h"

#include <cstddef>

// "Connection/SearchGroups": a group search (api::GroupSearchCommand) sent as a provider query
// at the front of the client's web-request queue. Returns 1 when the search was queued, 0 for
// a missing record. Main thread only.
std::size_t SearchGroupsCommand(void* context, const api::GroupSearchCommand& command);
