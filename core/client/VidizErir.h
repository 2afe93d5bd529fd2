#pragma once

#include "core/client/MediaRequestQueue.h"

#include <json/value.h>

#include <cstdint>
#include <string>

// Group statistics and achievements from the service's JSON service behind the chat server,
// reached with "COMMAND" packets on the web-request queue and answered with "COMMAND RESP"
// (the outcome in its header "code", the JSON as its body). Main thread only.
namespace VidizErir {

class Request : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    // The code of a reply that says "nothing new": a success whose body is not read.
    static constexpr std::int32_t kUnchanged = 7;
    // responseCode of a reply whose body did not parse.
    static constexpr std::int32_t kNotJson = -1;

    Request(std::string action, std::int32_t version);

    void OnURL(fwk::VexilonPacket& reply) override;
    // The code as requestError, then the completion.
    void OnFailed(int code) override;
    virtual void OnSuccess() = 0;
    // The completion.
    virtual void OnFailure();

    // The value's compact text and a newline as the body.
    void SetJsonBody(const Json::Value& value);
    // The "Language" header: the user's first preferred language ("en" when none is named).
    [[nodiscard]] static std::string PreferredLanguage();

    [[nodiscard]] const std::string& action() const { return action_; }
    [[nodiscard]] std::int32_t version() const { return version_; }

    // A reply of code 0 is passed on as it is, without parsing its body.
    bool rawResponse = false;
    // The code the request failed with; 0 when a reply came.
    std::int32_t requestError = 0;
    // The reply's "code" (0 when absent), or kNotJson.
    std::int32_t responseCode = 0;
    // The reply as it came: its chunks joined, its body inflated.
    fwk::VexilonPacket reply;
    // The parsed body; null until parsed.
    Json::Value jsonValue;

private:
    std::string action_;
    std::int32_t version_ = 0;
};

// A group's statistics: a body with the group's id as text.
class GroupStats : public Request {
public:
    explicit GroupStats(std::int64_t groupId);
    void OnSuccess() override;
};

// A subscriber's achievements: a body with the user's id as text.
class SubscriberAchievements : public Request {
public:
    explicit SubscriberAchievements(std::int64_t userId);
    void OnSuccess() override;
    [[nodiscard]] std::int64_t GetUserId() const { return userId_; }

private:
    std::int64_t userId_ = 0;
};

// The list of achievements newer than a data version; no body.
class Achievements : public Request {
public:
    explicit Achievements(std::int32_t lastDataVersion);
    void OnSuccess() override;
};

} // namespace VidizErir
