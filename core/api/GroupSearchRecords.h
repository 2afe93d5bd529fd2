#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Q {
class Group;
} // namespace Q

// The record of the group search command ("Connection/SearchGroups"): the windows fill it and
// the protocol client carries it out as a provider query.
namespace api {

// What a group search asks for, in the order the provider query takes it.
struct GroupSearchParameters {
    // The provider action ("quorvane_groups"); empty sends no body.
    std::string action;
    std::int32_t offset = 0;
    std::int32_t maxResults = 0;
    // 0: any language.
    std::int32_t language = 0;
    std::string name;
    std::int32_t category = 0;
    // Outside -90..90 and -180..180 the search has no position.
    float latitude = 0;
    float longitude = 0;
};

// The argument of "Connection/SearchGroups". The command copies it, so it may live on the
// caller's stack.
struct GroupSearchCommand : GroupSearchParameters {
    // Called once, on the main thread, when the search ends: the groups found in the reply's
    // order, or an empty list when the search failed (not connected, no answer, a reply that
    // is not JSON). The groups are not in the data store; each holds a reference only for
    // the call, so a caller that keeps one retains it. The call may come before the command
    // returns (a client that is offline fails at once) or long after the caller has gone: a
    // completion that reaches its caller checks it through a weak handle or a QPointer.
    std::function<void(const std::vector<Q::Group*>& results)> completion;
};

} // namespace api
