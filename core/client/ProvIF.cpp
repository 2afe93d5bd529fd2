/*
 * Builds the query packets for contact lookups, group lookups and image fetches, and turns the
 * replies into results for a completion callback. Constructors fill the packet, mostly through
 * WriteBody; when a reply arrives, Request::OnURL parses the HTTP text and its JSON and passes the
 * root to the OnResponse override, while OnFailed records a code instead. Both finish in
 * CompleteMediaRequest, so flags and results must be set before that call. Image requests skip the
 * JSON step and hand over an ImageResult.
 */
#include "core/client/ProvIF.h"

#include "core/api/ApiSettings.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/Group.h"
#include "core/client/VexilonClient.h"
#include "core/libcommon/VexilonObject.h"
#include "support/json/JsonReply.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace ProvIF {

namespace {

// "%f" of the C locale: six decimals and "." whatever the process locale says.
std::string Fixed(double value) {
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, so 400 is enough.
    char buffer[400] = {};
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) {
        return "0.000000";
    }
    return std::string(buffer, written.ptr);
}

// The three digits of a status line such as "HTTP/1.1 404 Not Found"; 0 when there are none.
std::int32_t StatusCode(const std::string& statusLine) {
    // "HTTP/1.1 " takes nine characters, so the code sits at indexes 9 to 11 and a shorter line
    // cannot hold it.
    if (statusLine.size() < 12) {
        return 0;
    }
    const std::string_view digits = std::string_view(statusLine).substr(9, 3);
    // from_chars leaves this untouched when no digit leads the text, which is how the 0 result
    // comes about.
    std::int32_t code = 0;
    (void)std::from_chars(digits.data(), digits.data() + digits.size(), code);
    return code;
}

} // namespace

Request::Request() {
    packet.command = "PROVIF QUERY";
}

void Request::WriteBody(const std::string& action, std::string query) {
    DataMap map;
    map.Set("action", action);
    // Callers may pass "&id=5" or "id=5"; both are stored as "id=5". Only one leading "&" is
    // dropped.
    if (!query.empty() && query.front() == '&') {
        query.erase(0, 1);
    }
    if (!query.empty()) {
        map.Set("parameters", query);
    }
    packet.body += map.Serialise();
}

void Request::OnURL(fwk::VexilonPacket& reply) {
    fwk::HttpResponse response;
    (void)response.Parse(reply.body, false);
    Json::Value root;
    std::string error;
    // The JSON alone decides the outcome: a 404 reply with a parsable body still goes to
    // OnResponse, and the status line is read only when parsing fails.
    if (!json::Parse(response.body, root, error)) {
        succeeded = false;
        failureKind = kNotJson;
        errorCode = StatusCode(response.command);
    } else {
        // Set before OnResponse so that an override can still turn it to false, as
        // GroupInfoRequest does.
        succeeded = true;
        OnResponse(root, response);
    }
    CompleteMediaRequest(*this, this);
}

void Request::OnFailed(int code) {
    if (function == nullptr) {
        return;
    }
    succeeded = false;
    // Tells the two sources of errorCode apart: here it is the code passed in, in OnURL the digits
    // of the status line.
    failureKind = kFailedWithCode;
    errorCode = code;
    CompleteMediaRequest(*this, this);
}

void Request::OnResponse(const Json::Value& /*root*/, const fwk::HttpResponse& /*response*/) {}

ContactInfoRequest::ContactInfoRequest(std::int64_t contactId) {
    WriteBody("quorvane_contact_info", "&id=" + std::to_string(contactId));
}

void ContactInfoRequest::OnResponse(const Json::Value& root,
                                    const fwk::HttpResponse& /*response*/) {
    if (Q::Contact* contact = ParseContactJson(root)) {
        contact->notifyChanged();
    }
}

ContactSearchRequest::ContactSearchRequest(const ContactSearchParameters& criteria)
    : criteria_(criteria) {
    WriteBody("quorvane_find_contact", QueryText(criteria_));
}

// Each criterion brings its own leading "&", so any of them can come first; the first "&" is cut
// at the end. Nickname "Ann" with gender 2 gives "nickname=Ann&gender=F".
std::string ContactSearchRequest::QueryText(const ContactSearchParameters& criteria) {
    std::string text;
    if (criteria.offset != 0) {
        text += "&offset=" + std::to_string(criteria.offset);
    }
    // A limit outside 1 to 99 is left out, not clamped: 100 sends no max_results at all.
    if (criteria.maxResults >= 1 && criteria.maxResults <= 99) {
        text += "&max_results=" + std::to_string(criteria.maxResults);
    }
    // Typed texts are encoded, so that a "&" or "=" in them cannot end them early or add a
    // criterion, as the group search encodes its name.
    if (!criteria.nickname.empty()) {
        text += "&nickname=" + MediaRequestQueue::UrlEncode(criteria.nickname);
    }
    if (!criteria.firstName.empty()) {
        text += "&first_name=" + MediaRequestQueue::UrlEncode(criteria.firstName);
    }
    if (!criteria.lastName.empty()) {
        text += "&last_name=" + MediaRequestQueue::UrlEncode(criteria.lastName);
    }
    // Ages 18 and 25 give "18-25"; equal or reversed ages send no range.
    if (criteria.maxAge > criteria.minAge) {
        text +=
            "&age_range=" + std::to_string(criteria.minAge) + "-" + std::to_string(criteria.maxAge);
    }
    if (criteria.gender == 2) {
        text += "&gender=F";
    } else if (criteria.gender == 1) {
        text += "&gender=M";
    }
    // The length limit is the typed text's; the encoded form may be longer.
    if (!criteria.tags.empty() && criteria.tags.size() < 20) {
        text += "&tags=" + MediaRequestQueue::UrlEncode(criteria.tags);
    }
    // A NaN compares unequal to 0, so it is written.
    if (criteria.latitude != 0 && criteria.longitude != 0) {
        text += "&lat=" + Fixed(criteria.latitude) + "&lon=" + Fixed(criteria.longitude);
    }
    if (!text.empty()) {
        text.erase(0, 1);
    }
    return text;
}

namespace {

// The elements of "results" when the reply is an object (or null) with such an array (or
// null); null otherwise.
const Json::Value* ResultList(const Json::Value& root) {
    // A root that is not an object (null among them) has no members to read.
    const Json::Value* results = json::Member(root, "results");
    // A null "results" passes and has size 0, so the callers' loops simply do not run.
    if (results == nullptr || !IsJsonArrayOrNull(*results)) {
        return nullptr;
    }
    return results;
}

} // namespace

void ContactSearchRequest::OnResponse(const Json::Value& root,
                                      const fwk::HttpResponse& /*response*/) {
    const Json::Value* list = ResultList(root);
    if (list == nullptr) {
        return;
    }
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        if (Q::Contact* contact = ParseContactJson((*list)[i])) {
            results.push_back(contact);
        }
    }
}

GroupInfoRequest::GroupInfoRequest(Q::Group* group) : group_(group) {
    if (group_ == nullptr) {
        return;
    }
    // The request holds its own reference until the destructor releases it, so the group outlives
    // the wait for the reply.
    group_->retain();
    // An id below 1 cannot identify the group, so the lookup falls back to its encoded name.
    if (group_->id >= 1) {
        WriteBody("quorvane_group_info", "id=" + std::to_string(group_->id));
    } else {
        WriteBody("quorvane_group_info", "name=" + MediaRequestQueue::UrlEncode(group_->name));
    }
}

GroupInfoRequest::~GroupInfoRequest() {
    if (group_ != nullptr) {
        group_->release();
    }
}

void GroupInfoRequest::OnResponse(const Json::Value& root, const fwk::HttpResponse& /*response*/) {
    // Without a group there is nothing to fill or to tell about.
    if (group_ == nullptr) {
        return;
    }
    // An error object (no group id) is a failure, and leaves the group as it was.
    succeeded = ParseGroupJson(root, group_, &details) != nullptr;
    if (succeeded) {
        group_->notifyChanged();
    }
}

GroupSearchRequest::GroupSearchRequest(const Parameters& criteria) {
    if (criteria.action.empty()) {
        return;
    }
    WriteBody(criteria.action, QueryText(criteria));
}

// Drops the references held in results; a callback that keeps a group beyond the request's life
// needs its own.
GroupSearchRequest::~GroupSearchRequest() {
    for (Q::Group* group : results) {
        group->release();
    }
}

std::string GroupSearchRequest::QueryText(const Parameters& criteria) {
    // Offset and max_results are written even when 0, so every later part can safely start with
    // "&".
    std::string text = "offset=" + std::to_string(criteria.offset);
    text += "&max_results=" + std::to_string(criteria.maxResults);
    if (criteria.language != 0) {
        text += "&language=" + std::to_string(criteria.language);
    }
    text += "&safe=" + std::to_string(api::VX_GetSettingInt("Display/SafeSearch", 1));
    if (!criteria.name.empty()) {
        text += "&name=" + MediaRequestQueue::UrlEncode(criteria.name);
    }
    if (criteria.category != 0) {
        text += "&category=" + std::to_string(criteria.category);
    }
    // Zero coordinates are sent here, unlike in the contact search. A NaN fails these comparisons,
    // and one value out of range, such as latitude 91, drops both.
    if (criteria.latitude >= -90 && criteria.latitude <= 90 && criteria.longitude >= -180 &&
        criteria.longitude <= 180) {
        text += "&lat=" + Fixed(criteria.latitude) + "&lon=" + Fixed(criteria.longitude);
    }
    return text;
}

void GroupSearchRequest::OnResponse(const Json::Value& root,
                                    const fwk::HttpResponse& /*response*/) {
    const Json::Value* list = ResultList(root);
    if (list == nullptr) {
        return;
    }
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        GroupDetails found;
        if (Q::Group* group = ParseGroupJson((*list)[i], nullptr, &found)) {
            // Both lists grow together, so results[i] and details[i] describe the same group; an
            // element that yields no group adds to neither.
            results.push_back(group);
            details.push_back(found);
        }
    }
}

ImageRequest::ImageRequest(const std::string& url, bool thumbnail) {
    packet.command = "GET IMAGE";
    if (thumbnail) {
        packet.SetHeader("Thumb", "T");
    }
    packet.body = url;
}

void ImageRequest::OnURL(fwk::VexilonPacket& reply) {
    ImageResult result;
    // Points into the reply's body without copying, so the data is valid only while the reply
    // lives and its body is unchanged.
    result.data = reply.body.data();
    result.length = reply.body.size();
    CompleteMediaRequest(*this, &result);
}

void ImageRequest::OnFailed(int code) {
    ImageResult result;
    result.code = code;
    CompleteMediaRequest(*this, &result);
}

void SendContactSearch(MediaRequestQueue::CompletionFunction function, void* context,
                       const ContactSearchParameters& criteria) {
    auto* request = new ContactSearchRequest(criteria);
    // Callback and context are set before Enqueue, because the request is handed over there and
    // not touched here again.
    request->function = function;
    request->context = context;
    VexilonClient::Instance()->WebRequests().Enqueue(MediaRequestQueue::Handle(request));
}

} // namespace ProvIF
