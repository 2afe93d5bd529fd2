/*
 * Supplies start-up components that do nothing and passes the session-break order on to the real
 * conversation store. The components carry only a name, taken in order from componentNames().
 */
#include "ui/quorvane/shell/StandInShellParts.h"

#include "core/libcommon/SessionComponent.h"
#include "core/quorvane/ConversationStore.h"

namespace shell {

namespace {

// A stand-in object of the start-up: made when the session starts it, gone when it stops.
class StandInComponent final : public session::SessionComponent {
public:
    // The name is all that tells one component from another.
    explicit StandInComponent(std::string name) : name_(std::move(name)) {}
    [[nodiscard]] std::string name() const override { return name_; }
    void start() override {}
    void stop() override {}

private:
    std::string name_;
};

} // namespace

std::vector<std::string> StandInShellParts::componentNames() {
    // This order is the start-up order, since startupComponents() keeps it; the session stops them
    // in reverse.
    return {"location plug-in", "notification handler", "chat window registry",
            "user-notification manager", "notification banner"};
}

std::vector<std::unique_ptr<session::SessionComponent>> StandInShellParts::startupComponents() {
    std::vector<std::unique_ptr<session::SessionComponent>> components;
    // Each call makes a fresh set, which the caller owns.
    for (const std::string& name : componentNames()) {
        components.push_back(makeStandInComponent(name));
    }
    return components;
}

std::unique_ptr<session::SessionComponent>
StandInShellParts::makeStandInComponent(const std::string& name) {
    return std::make_unique<StandInComponent>(name);
}

void StandInShellParts::markSessionBreaks() {
    // Without a store there are no conversations to mark, so the call does nothing.
    if (ConversationStore::HasInstance()) {
        ConversationStore::Instance()->MarkSessionBreaks();
    }
}

} // namespace shell
