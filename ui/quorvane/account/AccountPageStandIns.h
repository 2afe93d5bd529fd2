#pragma once

#include "ui/quorvane/account/AccountPages.h"

#include <map>

namespace account {

// Stand-ins for the pages and the Facebook helper that later versions build. They keep the
// account window whole and do nothing that the real ones decide.

// Stand-in Facebook connect: there is no Facebook client here, so authorising ends at once
// as a token that is not valid. The window sees its states as it would see the real ones.
class FacebookConnectStandIn final : public FacebookConnectHelper {
public:
    [[nodiscard]] int state() const override { return state_; }
    void authorizeFacebookConnect() override;
    void addStateObserver(const void* owner, StateObserver observer) override;
    void removeStateObserver(const void* owner) override;

private:
    void setState(int state);

    int state_ = kFacebookAuthorising;
    std::map<const void*, StateObserver> observers_;
};

} // namespace account
