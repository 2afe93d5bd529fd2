#pragma once

#include "core/api/ContactSearchRecords.h"
#include "core/api/GroupSearchRecords.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/ProvIFJson.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fwk {
class HttpResponse;
} // namespace fwk

namespace Q {
class Contact;
class Group;
} // namespace Q

// Provider queries: questions to the service's provisioning interface about contacts and
// groups, tunnelled over the chat connection as "PROVIF QUERY" packets and answered with
// JSON; and the image request that fetches an image message's picture. Main thread only.
namespace ProvIF {

// A provider query: its reply is read as an HTTP response whose body is JSON, handed to
// OnResponse, and then the completion runs.
class Request : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    // How the request ended.
    static constexpr std::int32_t kNoFailure = 0;
    static constexpr std::int32_t kFailedWithCode = 1;
    static constexpr std::int32_t kNotJson = 2;

    Request();

    void OnURL(fwk::VexilonPacket& reply) override;
    // Records the failure and completes only when a plain callback waits for it.
    void OnFailed(int code) override;
    // The parsed reply; nothing in the base.
    virtual void OnResponse(const Json::Value& root, const fwk::HttpResponse& response);

    // The reply was parsed as JSON.
    bool succeeded = false;
    std::int32_t failureKind = kNoFailure;
    // The response code (kFailedWithCode) or the HTTP status of the reply (kNotJson).
    std::int32_t errorCode = 0;

protected:
    // Stores "action" and, when the query text is not empty, "parameters" (a leading "&"
    // dropped) as the packet's DataMap body.
    void WriteBody(const std::string& action, std::string query);
};

// Asks for one contact's details; the reply updates the contact of the client's map.
class ContactInfoRequest final : public Request {
public:
    explicit ContactInfoRequest(std::int64_t contactId);
    void OnResponse(const Json::Value& root, const fwk::HttpResponse& response) override;
};

// What a contact search asks for; the windows fill the same record for
// "Connection/SearchContacts".
using ContactSearchParameters = api::ContactSearchParameters;

class ContactSearchRequest final : public Request {
public:
    explicit ContactSearchRequest(const ContactSearchParameters& criteria);
    void OnResponse(const Json::Value& root, const fwk::HttpResponse& response) override;

    // The query text as the body's "parameters" holds it (empty: no "parameters").
    [[nodiscard]] static std::string QueryText(const ContactSearchParameters& criteria);

    // The contacts belong to the client's contact map; the request holds no reference.
    std::vector<Q::Contact*> results;

private:
    ContactSearchParameters criteria_;
};

// Asks for a group's extended details and writes them into the group.
class GroupInfoRequest : public Request {
public:
    // Holds one reference of the group; without a group the body stays empty.
    explicit GroupInfoRequest(Q::Group* group);
    ~GroupInfoRequest() override;
    void OnResponse(const Json::Value& root, const fwk::HttpResponse& response) override;

    [[nodiscard]] Q::Group* group() const { return group_; }
    // What the reply said that the group itself does not keep.
    GroupDetails details;

private:
    Q::Group* group_ = nullptr;
};

// What a group search asks for; the windows fill the same record for "Connection/SearchGroups".
using Parameters = api::GroupSearchParameters;

class GroupSearchRequest final : public Request {
public:
    explicit GroupSearchRequest(const Parameters& criteria);
    // Releases the groups of the results.
    ~GroupSearchRequest() override;
    void OnResponse(const Json::Value& root, const fwk::HttpResponse& response) override;

    [[nodiscard]] static std::string QueryText(const Parameters& criteria);

    // One reference each, released with the request.
    std::vector<Q::Group*> results;
    // Beside each result, what the group itself does not keep.
    std::vector<GroupDetails> details;
};

// The result an image request's completion receives, valid during the call only.
struct ImageResult {
    // 0 on success, else the response code of the failure.
    std::int32_t code = 0;
    const char* data = nullptr;
    std::uint64_t length = 0;
};

// Fetches an image message's picture (or its thumbnail) on the image queue.
class ImageRequest final : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    ImageRequest(const std::string& url, bool thumbnail);
    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;
};

// Builds a contact search with the callback and puts it at the front of the client's
// web-request queue.
void SendContactSearch(MediaRequestQueue::CompletionFunction function, void* context,
                       const ContactSearchParameters& criteria);

} // namespace ProvIF
