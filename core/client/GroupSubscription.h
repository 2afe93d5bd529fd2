#pragma once

#include "core/client/WebApiRequest.h"

#include <cstdint>
#include <string>

namespace Q {
class Group;
} // namespace Q

// The user's paid subscription to a premium group, through the web API ("api" endpoint).
// Both requests call only their plain callback, with the request, after a reply and after a
// failure alike; a failure's code is not recorded. Main thread only.
namespace GroupSubscription {

// Asks for the user's subscription to a group and writes it into the group, so that every
// view of the group sees it.
class InfoRequest : public WebApiRequest {
public:
    // Holds one reference of the group while it lives.
    explicit InfoRequest(Q::Group* group);
    ~InfoRequest() override;

    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;

    [[nodiscard]] Q::Group* group() const { return group_; }

    bool succeeded = false;
    std::string errorMessage;
    std::int32_t errorCode = 0;

private:
    Q::Group* group_ = nullptr;
};

// Subscribes the user to a group.
class SubscribeRequest : public WebApiRequest {
public:
    explicit SubscribeRequest(std::int64_t groupId);

    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;

    bool succeeded = false;
    std::string errorMessage;
    std::int32_t errorCode = 0;
};

} // namespace GroupSubscription
