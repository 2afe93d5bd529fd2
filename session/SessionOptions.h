#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace api {
struct TileRequest;
} // namespace api

namespace platform {
class Clock;
class IdleTimeSource;
class MainQueue;
class TimerService;
} // namespace platform

namespace session {

// The core objects that the start makes after the data store, in this order.
enum class CorePart : std::uint32_t {
    ConversationStore = 1U << 0,
    ProtocolClient = 1U << 1,
    OutgoingMessageQueue = 1U << 2,
    CommandTable = 1U << 3,
    AutoAway = 1U << 4,
    // Made only where maps show tiles (a tile server is configured): not among all().
    MapTileCache = 1U << 5,
};

// A set of core parts. The program starts them all; a test starts the ones it exercises.
class CoreParts final {
public:
    constexpr CoreParts() = default;
    constexpr CoreParts(std::initializer_list<CorePart> parts) {
        for (const CorePart part : parts) {
            bits_ |= static_cast<std::uint32_t>(part);
        }
    }

    [[nodiscard]] static constexpr CoreParts all() {
        return {CorePart::ConversationStore, CorePart::ProtocolClient,
                CorePart::OutgoingMessageQueue, CorePart::CommandTable, CorePart::AutoAway};
    }

    [[nodiscard]] constexpr bool has(CorePart part) const {
        return (bits_ & static_cast<std::uint32_t>(part)) != 0;
    }

    // These parts and one more.
    [[nodiscard]] constexpr CoreParts with(CorePart part) const {
        CoreParts more = *this;
        more.bits_ |= static_cast<std::uint32_t>(part);
        return more;
    }

private:
    std::uint32_t bits_ = 0;
};

// How a session binds the platform and what it starts. Every pointer left null and every
// text left empty means the program's own choice: the Qt event loop as main queue and
// timers, the system clock, the desktop's idle time, the user's settings file and XDG
// folders. The caller keeps ownership of what it injects, which must outlive the session.
struct SessionOptions {
    platform::MainQueue* mainQueue = nullptr;
    platform::TimerService* timers = nullptr;
    platform::Clock* clock = nullptr;
    platform::IdleTimeSource* idleTime = nullptr;

    // The INI file of the settings.
    std::string settingsFile;
    // Every application folder (data, cache, config, state, temporary) under this root.
    std::string folderRoot;
    // The folder of "conversations.db3"; empty: the application's data folder.
    std::string historyFolder;

    // Whether the start adds the system-log and rolling file loggers.
    bool addLoggers = true;
    // Where the file logger writes; empty: the application's log folder.
    std::string logFolder;

    CoreParts parts = CoreParts::all();

    // A chat server (host and port) put as the server list's current entry as soon as the
    // list is made, before the protocol client, so that a stored sign-in goes there too.
    struct Server {
        std::string host;
        int port = 0;
    };
    std::optional<Server> server;

    // How the map tile cache (CorePart::MapTileCache) asks for its tiles; empty: "TILE"
    // requests over the chat connection.
    std::function<void(api::TileRequest&)> tileTransport;

    // Runs what the main queue holds. Called after each object is stopped, so that what
    // it posted on its way out runs while the objects below it still stand. Empty with
    // an injected main queue: nothing runs; with the Qt binding the pending events are
    // processed.
    std::function<void()> drainMainQueue;
};

} // namespace session
