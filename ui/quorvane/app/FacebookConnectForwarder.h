#pragma once

#include "ui/quorvane/account/AccountPages.h"
#include "ui/quorvane/shell/ShellParts.h"

namespace app {

// Facebook connect as the application delegate, the lists and the account windows reach it:
// the process's helper while the session has one (from start-up to the session's end), and
// nothing happening before or after.
class FacebookConnectForwarder final : public shell::FacebookConnect,
                                       public account::FacebookConnectHelper {
public:
    FacebookConnectForwarder() = default;
    FacebookConnectForwarder(const FacebookConnectForwarder&) = delete;
    FacebookConnectForwarder& operator=(const FacebookConnectForwarder&) = delete;

    // shell::FacebookConnect. Without a helper a failed sign-in is the client's to handle.
    bool handleLoginError() override;
    void logout() override;

    // account::FacebookConnectHelper.
    [[nodiscard]] int state() const override;
    void authorizeFacebookConnect() override;
    void addStateObserver(const void* owner, StateObserver observer) override;
    void removeStateObserver(const void* owner) override;
};

} // namespace app
