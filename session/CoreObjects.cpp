/*
 * Builds the core from a table of steps, each of which returns a part owning that step's objects.
 * One index into the table records how far the building has come, so making the data store early
 * and making everything later continue the same pass. Parts are kept in a stack and popped from
 * its end. The wiring carries the history port from the conversation step to the client step,
 * which is why the table's order matters.
 */
#include "session/CoreObjects.h"

#include "core/api/DataStoreObjects.h"
#include "core/client/AutoAway.h"
#include "core/client/ClientObjects.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/quorvane/ConversationObjects.h"
#include "core/quorvane/MapTileManager.h"

#include <array>
#include <optional>
#include <utility>

namespace session {

namespace {

// One step's objects, held as the step's own group.
template <typename Group>
class GroupPart final : public CoreObjects::Part {
public:
    template <typename... Args>
    explicit GroupPart(Args&&... args) : group_(std::forward<Args>(args)...) {}

private:
    Group group_;
};

// For a step with a single object: makes it with its default constructor and keeps the installed
// handle for as long as the part lives.
template <typename T>
class OnePart final : public CoreObjects::Part {
public:
    OnePart() : installed_(std::make_unique<T>()) {}

private:
    typename fwk::Singleton<T>::Installed installed_;
};

// With no server in the options the result is empty, and the choice is left to ClientObjects.
std::optional<ClientObjects::Server> serverOf(const SessionOptions& options) {
    if (!options.server) {
        return std::nullopt;
    }
    return ClientObjects::Server{options.server->host, options.server->port};
}

using Wiring = CoreObjects::Wiring;

struct Step {
    const char* name = nullptr;
    // Empty for the data store, which every start makes.
    std::optional<CorePart> part;
    // A plain function pointer rather than a std::function, which lets the table be constexpr.
    std::unique_ptr<CoreObjects::Part> (*make)(const SessionOptions&, Wiring&) = nullptr;
};

template <typename P>
std::unique_ptr<CoreObjects::Part> make(const SessionOptions& /*options*/, Wiring& /*wiring*/) {
    return std::make_unique<P>();
}

std::unique_ptr<CoreObjects::Part> makeConversations(const SessionOptions& /*options*/,
                                                     Wiring& wiring) {
    class ConversationPart final : public CoreObjects::Part {
    public:
        ConversationObjects objects;
    };
    auto part = std::make_unique<ConversationPart>();
    // The part is on the heap, so this address stays valid when the pointer to it moves into the
    // list of parts.
    wiring.history = &part->objects.History();
    return part;
}

std::unique_ptr<CoreObjects::Part> makeClient(const SessionOptions& options, Wiring& wiring) {
    // The history pointer is never null here: the constructor points it at the no-history object,
    // and only the conversation step replaces it.
    return std::make_unique<GroupPart<ClientObjects>>(*wiring.history, serverOf(options));
}

std::unique_ptr<CoreObjects::Part> makeMapTileCache(const SessionOptions& options,
                                                    Wiring& /*wiring*/) {
    class MapTilePart final : public CoreObjects::Part {
    public:
        explicit MapTilePart(const SessionOptions& options)
            : installed_(std::make_unique<fwk::MapTileManager>(options.tileTransport)) {}

    private:
        fwk::MapTileManager::Installed installed_;
    };
    return std::make_unique<MapTilePart>(options);
}

// In start-up order.
constexpr std::array kSteps{
    Step{"data store", std::nullopt, &make<GroupPart<vexilon::DataStoreObjects>>},
    Step{"conversation store", CorePart::ConversationStore, &makeConversations},
    Step{"protocol client", CorePart::ProtocolClient, &makeClient},
    Step{"outgoing message queue", CorePart::OutgoingMessageQueue,
         &make<OnePart<OutgoingMessageQueue>>},
    Step{"client command table", CorePart::CommandTable, &make<OnePart<ConnectionAPI>>},
    Step{"automatic away", CorePart::AutoAway, &make<OnePart<AutoAway>>},
    Step{"map tile cache", CorePart::MapTileCache, &makeMapTileCache},
};

bool chosen(const Step& step, CoreParts parts) {
    // A step without a part is taken whatever the options say.
    return !step.part || parts.has(*step.part);
}

} // namespace

CoreObjects::CoreObjects(std::function<void()> afterDestroy)
    : afterDestroy_(std::move(afterDestroy)) {
    wiring_.history = &noHistory_;
}

CoreObjects::~CoreObjects() {
    // Popped one at a time so that the callback runs between parts: three parts give three calls.
    // The client goes before the conversation store whose history it was given.
    while (!parts_.empty()) {
        parts_.pop_back();
        if (afterDestroy_) {
            afterDestroy_();
        }
    }
}

void CoreObjects::makeDataStore(const SessionOptions& options) {
    // Only an index of 0 means the data store is still to be made; moving it to 1 makes makeAll
    // begin with the conversation store.
    if (nextStep_ == 0) {
        parts_.push_back(kSteps[0].make(options, wiring_));
        nextStep_ = 1;
    }
}

void CoreObjects::makeAll(const SessionOptions& options) {
    // The index also passes steps that aren't chosen, so a second call with other parts adds
    // nothing. After makeDataStore, with only the conversation store and automatic away chosen, it
    // goes from 1 to 7 and makes steps 1 and 5. If a step throws, the index stays on it.
    for (; nextStep_ < kSteps.size(); ++nextStep_) {
        const Step& step = kSteps[nextStep_];
        if (chosen(step, options.parts)) {
            parts_.push_back(step.make(options, wiring_));
        }
    }
}

// Works from the table alone, so the names are the same before, during and after a start.
std::vector<std::string> CoreObjects::startOrder(CoreParts parts) {
    std::vector<std::string> names;
    for (const Step& step : kSteps) {
        if (chosen(step, parts)) {
            names.emplace_back(step.name);
        }
    }
    return names;
}

// Asks the singletons themselves rather than a list of parts, so one leftover object is enough for
// true, whoever installed it.
bool CoreObjects::anyExists() {
    return vexilon::Data::HasInstance() || Q::AutoreleasePool::HasInstance() ||
           Q::Debug::HasInstance() || Q::API::HasInstance() || AwaitingContactsUI::HasInstance() ||
           ConversationDatabase::HasInstance() || ConversationUnreadCount::HasInstance() ||
           ConversationStore::HasInstance() || ServerList::HasInstance() ||
           VexilonClient::HasInstance() || Q::DataUpdateManager::HasInstance() ||
           AvatarManager::HasInstance() || Registration::HasInstance() ||
           OutgoingMessageQueue::HasInstance() || ConnectionAPI::HasInstance() ||
           AutoAway::HasInstance() || fwk::MapTileManager::HasInstance();
}

} // namespace session
