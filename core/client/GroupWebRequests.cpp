/*
 * Turns a group's creation or update into an "api" query and the reply into result fields. The
 * constructors build the whole query text at once through the static Parameters methods. When a
 * reply or a failure comes, the shared base class clears the old results, fills in the new ones
 * and then completes the request, so the completion sees one outcome. Free text is URL-encoded
 * before it is joined in, while numbers and flags go in as plain digits.
 */
#include "core/client/GroupWebRequests.h"

#include <string_view>
#include <utility>

namespace {

const char* Flag(bool set) {
    return set ? "1" : "0";
}

std::string Encoded(const char* text) {
    return MediaRequestQueue::UrlEncode(text != nullptr ? text : "");
}

// "group_id" of a success: the service writes it as text; a number is taken as its value.
std::int64_t GroupIdOf(const Json::Value& value) {
    // 0 stands for no usable id, whether the member is missing, of another type or not
    // convertible. The request still counts as succeeded then, so test the id before using it.
    const Json::Value* id = json::Member(value, "group_id");
    if (id == nullptr) {
        return 0;
    }
    switch (id->type()) {
    case Json::stringValue:
        return WebApiRequest::LeadingInteger(id->asString());
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return json::AsInt64(*id).value_or(0);
    default:
        return 0;
    }
}

} // namespace

void GroupWebRequest::Clear() {
    succeeded = false;
    groupId = 0;
    errorCode = 0;
    errorMessage.clear();
}

void GroupWebRequest::OnURL(fwk::VexilonPacket& reply) {
    // Clearing first keeps an earlier id or error text from showing beside the new outcome.
    Clear();
    const json::ApiReply answer = ReadReply(reply);
    if (answer.wellFormed) {
        if (answer.name == "success") {
            succeeded = true;
            groupId = GroupIdOf(answer.value);
        } else if (answer.name == "error") {
            ReadError(answer, errorMessage, errorCode);
        }
    }
    // A malformed reply, or one of another name, completes with succeeded false and errorCode 0,
    // so callers must test succeeded and not the code.
    CompleteMediaRequest(*this, this);
}

void GroupWebRequest::OnFailed(int code) {
    Clear();
    errorCode = code;
    CompleteMediaRequest(*this, this);
}

GroupCreateRequest::GroupCreateRequest(const GroupCreateInfo& info) {
    WriteQuery("api", Parameters(info));
}

std::string GroupCreateRequest::Parameters(const GroupCreateInfo& info) {
    std::string text = "format=json&action=quorvane.group.create";
    text += "&name=" + Encoded(info.name);
    text += "&user_id=" + std::to_string(info.userId);
    text += "&hidden=";
    text += Flag(info.hidden != 0);
    // One parameter carries both ratings as bits: mature gives 1, adult gives 2, and both together
    // give 3.
    text += "&adult=" + std::to_string((info.mature != 0 ? 1 : 0) | (info.adult != 0 ? 2 : 0));
    text += "&agree_terms=";
    text += Flag(info.agreeTerms != 0);
    // On creation an empty text counts as not given and its parameter is left out. An update goes
    // by the mask instead and can send an empty text.
    if (info.shortDescription != nullptr && *info.shortDescription != '\0') {
        text += "&short_description=" + Encoded(info.shortDescription);
    }
    if (info.longDescription != nullptr && *info.longDescription != '\0') {
        text += "&long_description=" + Encoded(info.longDescription);
    }
    if (info.languageId != 0) {
        text += "&language_id=" + std::to_string(info.languageId);
    }
    if (info.categoryId != 0) {
        text += "&category_id=" + std::to_string(info.categoryId);
    }
    return text;
}

GroupUpdateRequest::GroupUpdateRequest(GroupUpdateInfo info) : info_(std::move(info)) {
    // Reads info_, since the parameter has already been moved from by the time the body runs.
    WriteQuery("api", Parameters(info_));
}

std::string GroupUpdateRequest::Parameters(const GroupUpdateInfo& info) {
    const auto has = [&info](std::uint32_t bit) { return (info.mask & bit) != 0; };
    std::string text = "format=json&action=quorvane.group.update";
    text += "&user_id=" + std::to_string(info.userId);
    text += "&group_id=" + std::to_string(info.groupId);
    if (has(GroupUpdateInfo::kHidden)) {
        text += "&hidden=";
        text += Flag(info.hidden != 0);
    }
    if (has(GroupUpdateInfo::kMature) || has(GroupUpdateInfo::kAdult)) {
        // Both ratings share one parameter, so a rating whose mask bit is unset goes out as 0.
        // With kMature alone in the mask, mature 1 and adult 1 give "&adult=1"; with both bits set
        // they give 3.
        int rating = has(GroupUpdateInfo::kMature) && info.mature != 0 ? 1 : 0;
        if (has(GroupUpdateInfo::kAdult) && info.adult != 0) {
            rating |= 2;
        }
        text += "&adult=" + std::to_string(rating);
    }
    if (has(GroupUpdateInfo::kPassword)) {
        text += "&password=" + MediaRequestQueue::UrlEncode(info.password);
    }
    if (has(GroupUpdateInfo::kShortDescription)) {
        text += "&short_description=" + MediaRequestQueue::UrlEncode(info.shortDescription);
    }
    if (has(GroupUpdateInfo::kLongDescription)) {
        text += "&long_description=" + MediaRequestQueue::UrlEncode(info.longDescription);
    }
    if (has(GroupUpdateInfo::kLanguage)) {
        text += "&language_id=" + std::to_string(info.languageId);
    }
    if (has(GroupUpdateInfo::kCategory)) {
        text += "&category_id=" + std::to_string(info.categoryId);
    }
    if (has(GroupUpdateInfo::kLevel)) {
        text += "&level=" + std::to_string(info.level);
    }
    if (has(GroupUpdateInfo::kAdmin)) {
        text += "&admin=";
        text += Flag(info.admin != 0);
    }
    return text;
}
