#include "ui/quorvane/app/QuorvaneParts.h"

#include "session/SessionComponent.h"
#include "support/webrequests/WRDownloadCache.h"
#include "ui/quorvane/chat/ChatWindowsComponent.h"

#include <string>

namespace app {

namespace {

constexpr const char* kChatWindowRegistry = "chat window registry";

} // namespace

void SharedDownloadCache::clearCachedResponsesForStoragePolicy(int policy) {
    webrequests::WRDownloadCache::sharedCache().clearCachedResponsesForStoragePolicy(policy);
}

std::vector<std::unique_ptr<session::SessionComponent>> QuorvaneShellParts::startupComponents() {
    std::vector<std::unique_ptr<session::SessionComponent>> components;
    for (const std::string& name : shell::StandInShellParts::componentNames()) {
        if (name == kChatWindowRegistry) {
            components.push_back(std::make_unique<chat::ChatWindowsComponent>(alerts_));
        } else {
            components.push_back(shell::StandInShellParts::makeStandInComponent(name));
        }
    }
    return components;
}

} // namespace app
