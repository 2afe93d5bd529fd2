#pragma once

#include "core/api/HistoryPort.h"
#include "session/SessionOptions.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace session {

// The one owner of the core's process-wide objects. Each of them is a singleton that the
// rest of the core reaches through its instance accessor; this object makes and installs them
// in the order of the program's start-up (data store, conversation store, protocol client,
// outgoing message queue, client command table, automatic away, and the map tile cache where
// it is wanted), each part with the helpers
// that serve it (the pool and counters with the data store, the history file and the unread
// counts with the conversation store, the server list, avatars and registration with the
// client), and destroys them in reverse in one pass. Main thread only.
class CoreObjects final {
public:
    // Makes nothing yet. afterDestroy runs after each part is destroyed, when given.
    explicit CoreObjects(std::function<void()> afterDestroy = {});
    // Destroys the parts made, in reverse.
    ~CoreObjects();
    CoreObjects(const CoreObjects&) = delete;
    CoreObjects& operator=(const CoreObjects&) = delete;

    // The data store's objects, when not made yet.
    void makeDataStore(const SessionOptions& options);
    // The data store, then each of the options' parts in start-up order; what is made already
    // is kept.
    void makeAll(const SessionOptions& options);

    // The names of the start-up steps of the chosen parts, in order.
    [[nodiscard]] static std::vector<std::string> startOrder(CoreParts parts);

    // Whether any object of the table is installed.
    [[nodiscard]] static bool anyExists();

    // One start-up step's objects; destroying it destroys them, users before the used.
    class Part {
    public:
        virtual ~Part() = default;
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

    protected:
        Part() = default;
    };

    // What one step hands to the steps after it, by reference: the history port that the
    // conversation store's step makes and the client's step gives to the client (no history
    // when the store is not among the parts).
    struct Wiring {
        HistoryPort* history = nullptr;
    };

private:
    // Outlives every part.
    NoHistory noHistory_;
    Wiring wiring_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::size_t nextStep_ = 0;
    std::function<void()> afterDestroy_;
};

} // namespace session
