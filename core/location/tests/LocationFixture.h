#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/location/LocationPlugin.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace locationtest {

// Binds the position sources for the life of a scope.
class ScopedPositionSources {
public:
    explicit ScopedPositionSources(platform::location::PositionSourceFactory& factory) {
        platform::location::bindPositionSources(&factory);
    }
    ~ScopedPositionSources() { platform::location::bindPositionSources(nullptr); }
    ScopedPositionSources(const ScopedPositionSources&) = delete;
    ScopedPositionSources& operator=(const ScopedPositionSources&) = delete;
};

// The user's own store with the protocol client's location commands recorded, fake time,
// fake position sources, and the location events in one log. The user is signed in as
// contact 4242 unless a test says otherwise.
class LocationFixture : public qvtest::ApiObjectsFixture {
protected:
    static constexpr std::int64_t kStart = 1700000000;
    static constexpr long long kMyId = 4242;

    LocationFixture();
    ~LocationFixture() override;

    // The plug-in as start-up makes it: made, then started.
    location::LocationPlugin& makePlugin();
    void endPlugin() { plugin_.reset(); }
    [[nodiscard]] location::LocationPlugin& plugin() { return **plugin_; }

    // "connection.state": 100 connected, 30 connecting.
    static void setConnected(bool connected);
    static void storeMode(int mode);
    [[nodiscard]] static int storedMode();
    // A manual location (source "Manual") in the user's profile.
    static void storeManualPosition(float latitude, float longitude);

    // Fake time passes; timers fire as they fall due.
    void passSeconds(int seconds) { timers_.advance(static_cast<std::int64_t>(seconds) * 1000); }

    // The location events in order, each with the mode at the time it came:
    // "show@2", "hide@2", "mode@0".
    std::vector<std::string> events;
    // The bodies handed to "Connection/PLSLoc" and "Connection/PLSSubmit", in binary form.
    std::vector<std::string> plsLoc;
    std::vector<std::string> plsSubmit;
    // What the two commands answer: 0 as when the client is not connected.
    std::size_t commandResult = 1;

    qvtest::FakeClock clock_{kStart};
    qvtest::FakeTimerService timers_{&clock_};
    platform::location::FakePositionSources sources_;

private:
    static std::size_t recordLoc(void* context, void* argument);
    static std::size_t recordSubmit(void* context, void* argument);

    qvtest::ScopedClock clockBinding_{clock_};
    qvtest::ScopedTimers timersBinding_{timers_};
    ScopedPositionSources sourcesBinding_{sources_};
    std::optional<fwk::Singleton<location::LocationPlugin>::Installed> plugin_;
    std::vector<api::ScopedSubscription> subscriptions_;
};

} // namespace locationtest
