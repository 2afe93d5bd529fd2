#pragma once

#include "core/api/WebServiceRecords.h"

#include "core/client/WebApiRequest.h"

#include <cstdint>
#include <string>

// What the create-group window asks for. The texts are read while the request is built and
// not kept; the descriptions may be null.
struct GroupCreateInfo {
    const char* name = nullptr;
    const char* shortDescription = nullptr;
    const char* longDescription = nullptr;
    // The creating user.
    std::int64_t userId = 0;
    // 0: not given.
    std::int32_t languageId = 0;
    std::int32_t categoryId = 0;
    std::uint8_t hidden = 0;
    std::uint8_t mature = 0;
    std::uint8_t adult = 0;
    std::uint8_t agreeTerms = 0;
};

// The changes to an existing group; the mask says which optional fields are sent.
struct GroupUpdateInfo : api::GroupUpdateMask {
    std::uint32_t mask = 0;
    std::int64_t groupId = 0;
    std::string password;
    std::string shortDescription;
    std::string longDescription;
    std::int64_t userId = 0;
    std::int32_t languageId = 0;
    std::int32_t categoryId = 0;
    std::int32_t level = 0;
    std::uint8_t hidden = 0;
    std::uint8_t mature = 0;
    std::uint8_t adult = 0;
    std::uint8_t admin = 0;
};

// A group's creation or update through the web API ("api" endpoint). The reply or the
// failure is read into the result fields, then the completion runs with the request.
class GroupWebRequest : public WebApiRequest {
public:
    void OnURL(fwk::VexilonPacket& reply) override;
    // Not connected or the session ended: the code (100) as the error code.
    void OnFailed(int code) override;

    bool succeeded = false;
    // The new group's id, when a success named it.
    std::int64_t groupId = 0;
    std::int32_t errorCode = 0;
    std::string errorMessage;

protected:
    GroupWebRequest() = default;

private:
    void Clear();
};

class GroupCreateRequest : public GroupWebRequest {
public:
    explicit GroupCreateRequest(const GroupCreateInfo& info);
    // The query text as the body's "parameters" holds it.
    [[nodiscard]] static std::string Parameters(const GroupCreateInfo& info);
};

class GroupUpdateRequest : public GroupWebRequest {
public:
    explicit GroupUpdateRequest(GroupUpdateInfo info);
    [[nodiscard]] static std::string Parameters(const GroupUpdateInfo& info);

    [[nodiscard]] const GroupUpdateInfo& info() const { return info_; }

private:
    GroupUpdateInfo info_;
};
