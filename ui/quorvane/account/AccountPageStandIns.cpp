/*
 * Plays a Facebook authorisation that fails at once: observers hear of both states, in order,
 * before authorizeFacebookConnect returns.
 */
#include "ui/quorvane/account/AccountPageStandIns.h"

#include <utility>
#include <vector>

namespace account {

void FacebookConnectStandIn::authorizeFacebookConnect() {
    setState(kFacebookAuthorising);
    setState(kFacebookTokenInvalid);
}

void FacebookConnectStandIn::addStateObserver(const void* owner, StateObserver observer) {
    observers_[owner] = std::move(observer);
}

void FacebookConnectStandIn::removeStateObserver(const void* owner) {
    observers_.erase(owner);
}

void FacebookConnectStandIn::setState(int state) {
    state_ = state;
    // Observers may come and go while they are told.
    std::vector<const void*> owners;
    // Only the keys are copied; each is looked up again before its call, so an observer removed
    // meanwhile is skipped.
    for (const auto& entry : observers_) {
        owners.push_back(entry.first);
    }
    for (const void* owner : owners) {
        const auto found = observers_.find(owner);
        if (found != observers_.end()) {
            // Calling a copy keeps the function alive even if the observer removes itself.
            StateObserver observer = found->second;
            observer(state);
        }
    }
}

} // namespace account
