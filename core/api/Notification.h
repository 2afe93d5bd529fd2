#pragma once

#include "core/api/Object.h"

#include <cstdint>
#include <string>

#include <sys/time.h>

namespace Q {

// One notice that the server keeps for the user: a global announcement or a private notice
// such as an achievement or an order to empty the caches.
class Notification final : public Object {
public:
    // The scopes of a notice.
    static constexpr std::int32_t kScopeUnknown = 0;
    static constexpr std::int32_t kScopeGlobal = 1;
    static constexpr std::int32_t kScopePrivate = 2;
    // The types that mean more than a notice to show.
    static constexpr std::int32_t kTypeAchievement = 7;
    static constexpr std::int32_t kTypeClearCache = 9;

    // Every field zero or empty.
    Notification() = default;

    [[nodiscard]] const char* className() const override { return "Q::Notification"; }

    std::int64_t id = 0;
    std::int32_t scope = kScopeUnknown;
    std::int32_t type = 0;
    // Only the seconds are set; the microseconds stay 0.
    timeval created{};
    std::string title;
    std::string message;
    std::string link;
};

} // namespace Q
