/*
 * Builds JSON command packets for a media request queue and sorts the answers into success and
 * failure. The base constructor fills in the headers, and a derived constructor then adds an id
 * body or one more header. When an answer comes, OnURL stores it and picks OnSuccess or OnFailure,
 * while OnFailed takes a numeric failure code instead. All of these paths end in
 * CompleteMediaRequest.
 */
#include "core/client/VidizErir.h"

#include "support/dates/PreferredLanguages.h"
#include "support/json/JsonReply.h"

#include <utility>
#include <vector>

namespace VidizErir {

namespace {

constexpr std::int32_t kVersion = 2;

// As decimal text a 64-bit id stays exact even with a JSON reader that keeps numbers as doubles,
// which are exact only up to 2^53.
Json::Value IdBody(std::int64_t id) {
    Json::Value body(Json::objectValue);
    body["id"] = std::to_string(id);
    return body;
}

} // namespace

Request::Request(std::string action, std::int32_t version)
    : action_(std::move(action)), version_(version) {
    packet.command = "COMMAND";
    packet.SetHeader("Content-Type", "application/json");
    packet.SetHeader("Action", action_);
    packet.SetHeaderInt("Version", version_);
    packet.SetHeader("Language", PreferredLanguage());
    chunkable = true;
}

std::string Request::PreferredLanguage() {
    const std::vector<std::string> languages = dates::PreferredLanguages();
    // An empty first entry also gives "en"; later entries are not tried.
    return languages.empty() || languages.front().empty() ? std::string("en") : languages.front();
}

void Request::SetJsonBody(const Json::Value& value) {
    packet.body = json::WriteCompact(value);
}

void Request::OnURL(fwk::VexilonPacket& answer) {
    reply = answer;
    responseCode = reply.GetHeaderInt("code");
    // The header decides before the body is looked at: code 7 reaches OnSuccess with jsonValue
    // still unparsed, so a completion must look at responseCode before using it.
    if (responseCode != 0) {
        if (responseCode == kUnchanged) {
            OnSuccess();
        } else {
            OnFailure();
        }
        return;
    }
    if (rawResponse) {
        OnSuccess();
        return;
    }
    std::string error;
    if (json::Parse(reply.body, jsonValue, error)) {
        OnSuccess();
    } else {
        // The code was 0 up to here, so without this a body that failed to parse would look like a
        // success.
        responseCode = kNotJson;
        OnFailure();
    }
}

void Request::OnFailed(int code) {
    requestError = code;
    CompleteMediaRequest(*this, this);
}

void Request::OnFailure() {
    CompleteMediaRequest(*this, this);
}

GroupStats::GroupStats(std::int64_t groupId) : Request("get_group_stats", kVersion) {
    SetJsonBody(IdBody(groupId));
}

void GroupStats::OnSuccess() {
    CompleteMediaRequest(*this, this);
}

SubscriberAchievements::SubscriberAchievements(std::int64_t userId)
    : Request("get_sub_achievements", kVersion), userId_(userId) {
    SetJsonBody(IdBody(userId));
}

void SubscriberAchievements::OnSuccess() {
    CompleteMediaRequest(*this, this);
}

Achievements::Achievements(std::int32_t lastDataVersion) : Request("get_achievements", kVersion) {
    packet.SetHeaderInt("Last-Data-Version", lastDataVersion);
}

void Achievements::OnSuccess() {
    CompleteMediaRequest(*this, this);
}

} // namespace VidizErir
