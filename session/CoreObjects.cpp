#include "session/CoreObjects.h"

#include "core/api/AutoreleasePool.h"
#include "core/api/AwaitingContactsUI.h"
#include "core/api/Data.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/AutoAway.h"
#include "core/client/AvatarManager.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/DataUpdateManager.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/Registration.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"

#include <array>
#include <optional>

namespace session {

namespace {

struct Step {
    const char* name = nullptr;
    // Empty for the data store, which every start makes.
    std::optional<CorePart> part;
    void (*make)() = nullptr;
    // The step's object and the helpers that serve its part, the users before the used.
    void (*destroy)() = nullptr;
    bool (*exists)() = nullptr;
};

template <typename T>
void make() {
    (void)T::Instance();
}

template <typename... T>
void destroy() {
    (T::DestroyInstance(), ...);
}

template <typename... T>
bool exists() {
    return (T::HasInstance() || ...);
}

void destroyConversations() {
    destroy<ConversationStore, ConversationUnreadCount, ConversationDatabase>();
    // The api layer's unread counts would otherwise reach for a new, empty keeper.
    api::BindUnreadCountKeeper(nullptr);
}

// In start-up order.
constexpr std::array kSteps{
    Step{"data store", std::nullopt, &make<vexilon::Data>,
         &destroy<vexilon::Data, Q::AutoreleasePool, AwaitingContactsUI>,
         &exists<vexilon::Data, Q::AutoreleasePool, AwaitingContactsUI>},
    Step{"conversation store", CorePart::ConversationStore, &make<ConversationStore>,
         &destroyConversations,
         &exists<ConversationStore, ConversationUnreadCount, ConversationDatabase>},
    Step{"protocol client", CorePart::ProtocolClient, &make<VexilonClient>,
         &destroy<Registration, AvatarManager, Q::DataUpdateManager, VexilonClient, ServerList>,
         &exists<Registration, AvatarManager, Q::DataUpdateManager, VexilonClient, ServerList>},
    Step{"outgoing message queue", CorePart::OutgoingMessageQueue, &make<OutgoingMessageQueue>,
         &destroy<OutgoingMessageQueue>, &exists<OutgoingMessageQueue>},
    Step{"client command table", CorePart::CommandTable, &make<ConnectionAPI>,
         &destroy<ConnectionAPI>, &exists<ConnectionAPI>},
    Step{"automatic away", CorePart::AutoAway, &make<AutoAway>, &destroy<AutoAway>,
         &exists<AutoAway>},
};

bool chosen(const Step& step, CoreParts parts) {
    return !step.part || parts.has(*step.part);
}

} // namespace

void CoreObjects::start(CoreParts parts) {
    for (const Step& step : kSteps) {
        if (chosen(step, parts)) {
            step.make();
        }
    }
}

void CoreObjects::reset(const std::function<void()>& afterDestroy) {
    for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
        if (!step->exists()) {
            continue;
        }
        step->destroy();
        if (afterDestroy) {
            afterDestroy();
        }
    }
    // What ran after the last part may have made a helper again on first use; it goes too.
    for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
        step->destroy();
    }
}

std::vector<std::string> CoreObjects::startOrder(CoreParts parts) {
    std::vector<std::string> names;
    for (const Step& step : kSteps) {
        if (chosen(step, parts)) {
            names.emplace_back(step.name);
        }
    }
    return names;
}

bool CoreObjects::anyExists() {
    for (const Step& step : kSteps) {
        if (step.exists()) {
            return true;
        }
    }
    return false;
}

} // namespace session
