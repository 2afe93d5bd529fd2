/*
 * Moves accounts that want to be online to Away while the computer is idle and back once it is
 * used again. The timer tick compares the idle state with awayList_: idle with an empty list calls
 * GoAway, active with a filled one calls ComeBack. The list is both the switch's state and the
 * record of what to restore, and it owns one service reference per entry.
 */
#include "core/client/AutoAway.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "platform/foundation/IdleTime.h"

#include <array>
#include <string>

namespace {

std::size_t setPresence(ServiceHandle* service, const std::int32_t* status) {
    return api::call<api::commands::SetPresenceStatus>(service, *status);
}

} // namespace

AutoAway::AutoAway() : osx::Timer(kTickMs) {}

AutoAway::~AutoAway() {
    // ComeBack keeps entries whose change was refused, so the loop after it still has references
    // to release.
    ComeBack();
    for (const auto& [service, status] : awayList_) {
        api::VX_ReleaseService(service);
    }
    awayList_.clear();
    Stop();
}

void AutoAway::OnTimer() {
    const bool idle = IsIdle();
    if (idle && awayList_.empty()) {
        GoAway();
    } else if (!idle && !awayList_.empty()) {
        ComeBack();
    }
}

bool AutoAway::IsIdle() {
    const std::int64_t nanoseconds = platform::idleTime().idleNanoseconds();
    // Shifting by 30 divides by 2^30: 299 units still count as active, while 300 units, about 322
    // seconds, are idle. A negative time becomes -1 and so counts as active.
    const std::int64_t units = nanoseconds < 0 ? -1 : (nanoseconds >> 30);
    return units > kIdleThresholdUnits;
}

void AutoAway::GoAway() {
    if (api::VX_GetSettingInt("Connection/AutoAway", 1) == 0) {
        return;
    }
    std::array<ServiceHandle*, kMaxServices> services{};
    std::uint32_t count = kMaxServices;
    api::VX_GetServices(services.data(), &count);
    ServiceHandle* const own = api::VX_GetMyService();

    for (std::uint32_t i = 0; i < count; ++i) {
        ServiceHandle* const service = services[i];
        VX_SERVICEDATA info{};
        api::VX_GetServiceInfo(service, &info);
        if (info.nOnlineStatus == 0 || info.nDesiredOnlineStatus != kOnline) {
            continue;
        }
        std::int32_t status = service == own ? kAway : kAwayOtherService;
        // A second entry for the same service would leak its reference.
        if (setPresence(service, &status) != 0 && awayList_.count(service) == 0) {
            awayList_.emplace(api::VX_RetainService(service), kOnline);
        }
    }

    for (std::uint32_t i = 0; i < count; ++i) {
        api::VX_ReleaseService(services[i]);
    }
    api::VX_ReleaseService(own);
}

void AutoAway::ComeBack() {
    for (auto it = awayList_.begin(); it != awayList_.end();) {
        ServiceHandle* const service = it->first;
        VX_SERVICEDATA info{};
        api::VX_GetServiceInfo(service, &info);
        // An account whose desired status is no longer Away was changed meanwhile; it keeps that
        // status and is just dropped from the list.
        if (info.nDesiredOnlineStatus == kAway) {
            std::int32_t status = it->second;
            if (setPresence(service, &status) == 0) {
                // Refused while connecting or disconnecting: the next tick tries again.
                ++it;
                continue;
            }
        }
        it = awayList_.erase(it);
        api::VX_ReleaseService(service);
    }
}
