/*
 * Passes Facebook connect calls on to the shared helper, which is looked up anew for each call. If
 * none is installed, calls without a result do nothing and the others return a fixed answer.
 */
#include "ui/quorvane/app/FacebookConnectForwarder.h"

#include "ui/quorvane/account/VXFacebookConnectHelper.h"

#include <utility>

namespace app {

namespace {

account::VXFacebookConnectHelper* helper() {
    return fwk::Singleton<account::VXFacebookConnectHelper>::IfInstalled();
}

} // namespace

bool FacebookConnectForwarder::handleLoginError() {
    account::VXFacebookConnectHelper* const shared = helper();
    // True without a helper; the short circuit also keeps the null pointer from being used.
    return shared == nullptr || shared->handleLoginError();
}

void FacebookConnectForwarder::logout() {
    if (account::VXFacebookConnectHelper* const shared = helper()) {
        shared->logout();
    }
}

int FacebookConnectForwarder::state() const {
    const account::VXFacebookConnectHelper* const shared = helper();
    // Without a helper the state reads as authorising.
    return shared != nullptr ? shared->state() : account::kFacebookAuthorising;
}

void FacebookConnectForwarder::authorizeFacebookConnect() {
    if (account::VXFacebookConnectHelper* const shared = helper()) {
        shared->authorizeFacebookConnect();
    }
}

void FacebookConnectForwarder::addStateObserver(const void* owner, StateObserver observer) {
    // An observer added while no helper is installed is not kept for a later one.
    if (account::VXFacebookConnectHelper* const shared = helper()) {
        shared->addStateObserver(owner, std::move(observer));
    }
}

void FacebookConnectForwarder::removeStateObserver(const void* owner) {
    if (account::VXFacebookConnectHelper* const shared = helper()) {
        shared->removeStateObserver(owner);
    }
}

} // namespace app
