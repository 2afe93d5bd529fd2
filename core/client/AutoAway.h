#pragma once

#include "core/libcommon/Singleton.h"
#include "core/libcommon/Timer.h"

#include <cstdint>
#include <map>

struct ServiceHandle;

// Sets the user's accounts to Away when the computer has not been used for a while and back
// to Online when the user returns, through the ordinary presence command, so that server and
// user interface see the change as one the user made. Main thread only.
class AutoAway final : public fwk::Singleton<AutoAway>, public osx::Timer {
public:
    // Made by its owner (the client session, or a test), which installs it.
    AutoAway();
    static constexpr int kTickMs = 3000;
    // Idle units are 2^30 ns (about 1.07 s); more than this many is idle.
    static constexpr std::int64_t kIdleThresholdUnits = 299;
    static constexpr std::uint32_t kMaxServices = 256;
    static constexpr std::int32_t kOnline = 1;
    static constexpr std::int32_t kAway = 2;
    // Asked of services other than the user's own; only the own service has the command
    // registered, so for others the call fails and nothing is recorded.
    static constexpr std::int32_t kAwayOtherService = 0x10002;

    // Restores what it set away, then releases its references and stops the timer.
    ~AutoAway() override;

    void OnTimer() override;

    // True when the platform's input idle time passes the threshold; an unknown idle time
    // counts as an active user.
    [[nodiscard]] static bool IsIdle();
    // Sets every online account whose desired status is Online to Away, unless the setting
    // "Connection/AutoAway" is 0.
    void GoAway();
    // Restores the accounts it set away whose desired status is still Away.
    void ComeBack();

    // Service (one reference held) to the status to restore.
    [[nodiscard]] const std::map<ServiceHandle*, std::int32_t>& AwayList() const {
        return awayList_;
    }

private:
    std::map<ServiceHandle*, std::int32_t> awayList_;
};
