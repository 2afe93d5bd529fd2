#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Q {
class Contactable;
class Group;
} // namespace Q

// The web-service commands: calls of the service's web API that travel over the chat
// connection, one request on the protocol client's web-request queue each. A window fills one
// of these records (on its stack is fine: the command copies what it needs before it returns)
// and calls the command through its declaration (api::call, core/api/Commands.h).
//
// A command returns 1 when the request was queued and 0 when it refused the record (its
// completion is then never called). A queued request's completion is called exactly once, on
// the main thread, after the reply or after a failure (errorCode 100: not connected, or the
// session ended) — possibly before the command returns, when the client is offline.
//
// The completion may run after the window that asked has gone. It must not hold the window
// by a plain pointer or `this`: capture a QPointer of a QObject, or a weak handle, and check
// it first.
namespace api {

// ---- "Connection/CreateGroupWeb" and "Connection/UpdateGroupWeb" ----

inline constexpr char kCreateGroupWebCommand[] = "Connection/CreateGroupWeb";
inline constexpr char kUpdateGroupWebCommand[] = "Connection/UpdateGroupWeb";

struct GroupWebResult {
    bool succeeded = false;
    // The new group's id, when the service named it (creation).
    std::int64_t groupId = 0;
    // The service's error code, or the failure's code.
    std::int32_t errorCode = 0;
    // The service's text for the error.
    std::string errorMessage;
};

struct CreateGroupWebArgs {
    std::string name;
    // Empty: not sent.
    std::string shortDescription;
    std::string longDescription;
    // The creating user (the own account).
    std::int64_t userId = 0;
    // 0: not sent.
    std::int32_t languageId = 0;
    std::int32_t categoryId = 0;
    bool hidden = false;
    bool mature = false;
    bool adult = false;
    bool agreeTerms = false;
    std::function<void(const GroupWebResult&)> completion;
};

// Bits of a group update's mask: which of its optional fields are sent.
struct GroupUpdateMask {
    static constexpr std::uint32_t kPassword = 0x2;
    static constexpr std::uint32_t kShortDescription = 0x4;
    static constexpr std::uint32_t kLongDescription = 0x8;
    static constexpr std::uint32_t kLanguage = 0x10;
    static constexpr std::uint32_t kCategory = 0x20;
    static constexpr std::uint32_t kLevel = 0x40;
    static constexpr std::uint32_t kHidden = 0x80;
    static constexpr std::uint32_t kMature = 0x100;
    static constexpr std::uint32_t kAdult = 0x200;
    static constexpr std::uint32_t kAdmin = 0x400;
};

struct UpdateGroupWebArgs : GroupUpdateMask {
    std::uint32_t mask = 0;
    std::int64_t groupId = 0;
    std::int64_t userId = 0;
    std::string password;
    std::string shortDescription;
    std::string longDescription;
    std::int32_t languageId = 0;
    std::int32_t categoryId = 0;
    std::int32_t level = 0;
    bool hidden = false;
    bool mature = false;
    bool adult = false;
    bool admin = false;
    std::function<void(const GroupWebResult&)> completion;
};

// ---- "Connection/GroupInfo" ----

// A group's extended details (long description, place, flags) from the provider queries; the
// reply is written into the group, which announces its change.
inline constexpr char kGroupInfoCommand[] = "Connection/GroupInfo";

struct GroupInfoResult {
    // The reply was read and written into the group.
    bool succeeded = false;
    std::int32_t errorCode = 0;
};

struct GroupInfoArgs {
    // Held by the request until it completes. Null: refused.
    Q::Group* group = nullptr;
    std::function<void(const GroupInfoResult&)> completion;
};

// ---- "Connection/GroupSubscriptionInfo" ----

inline constexpr char kGroupSubscriptionInfoCommand[] = "Connection/GroupSubscriptionInfo";

struct GroupSubscriptionInfoResult {
    // The service named the user's subscription.
    bool succeeded = false;
    std::int32_t errorCode = 0;
    std::string errorMessage;
    // The group's subscription after the reply (the group itself holds the same values and
    // has announced its change).
    std::int32_t productId = 0;
    std::int32_t days = 0;
    std::int32_t credits = 0;
    std::int64_t expireTime = 0;
};

struct GroupSubscriptionInfoArgs {
    // Held by the request until it completes. Null: refused.
    Q::Group* group = nullptr;
    std::function<void(const GroupSubscriptionInfoResult&)> completion;
};

// ---- "Connection/GroupSubscriptionSubscribe" ----

inline constexpr char kGroupSubscriptionSubscribeCommand[] =
    "Connection/GroupSubscriptionSubscribe";

struct GroupSubscriptionSubscribeResult {
    bool succeeded = false;
    std::int32_t errorCode = 0;
    std::string errorMessage;
};

struct GroupSubscriptionSubscribeArgs {
    std::int64_t groupId = 0;
    std::function<void(const GroupSubscriptionSubscribeResult&)> completion;
};

// ---- "Connection/ProductInfo" ----

inline constexpr char kProductInfoCommand[] = "Connection/ProductInfo";

struct ProductInfoResult {
    // Under the product that the reply named; empty when the reply named none or the request
    // failed.
    std::map<std::int32_t, std::int32_t> creditsByProduct;
    std::map<std::int32_t, std::int32_t> daysByProduct;
};

struct ProductInfoArgs {
    std::int32_t productId = 0;
    std::function<void(const ProductInfoResult&)> completion;
};

// ---- "Connection/ProductPurchase" ----

inline constexpr char kProductPurchaseCommand[] = "Connection/ProductPurchase";

struct ProductPurchaseResult {
    bool succeeded = false;
    std::int32_t productId = 0;
    std::int64_t targetId = 0;
};

struct ProductPurchaseArgs {
    std::int32_t productId = 0;
    // A group, or the user.
    std::int64_t targetId = 0;
    std::function<void(const ProductPurchaseResult&)> completion;
};

// ---- "Connection/MessagePackSend" ----

inline constexpr char kMessagePackSendCommand[] = "Connection/MessagePackSend";

struct MessagePackSendResult {
    bool succeeded = false;
    std::int32_t errorCode = 0;
    std::string errorMessage;
    // Refused for a while: try again after timeToWait seconds.
    bool throttled = false;
    std::int32_t timeToWait = 0;
    // The sent message as the service rendered it.
    std::string messageHtml;
    // What the record asked for, handed back.
    std::int32_t entryId = 0;
    std::int64_t targetId = 0;
    bool targetIsGroup = false;
    void* pendingMessage = nullptr;
};

struct MessagePackSendArgs {
    std::int32_t entryId = 0;
    // A contact or group; read when the command is called. Null: refused.
    Q::Contactable* target = nullptr;
    // The caller's own, handed back untouched.
    void* pendingMessage = nullptr;
    std::string content;
    std::function<void(const MessagePackSendResult&)> completion;
};

// ---- "Connection/MessagePackCancel" ----

inline constexpr char kMessagePackCancelCommand[] = "Connection/MessagePackCancel";

struct MessagePackCancelResult {
    bool succeeded = false;
    // -1 when the reply could not be read.
    std::int32_t errorCode = 0;
    std::string errorMessage;
};

struct MessagePackCancelArgs {
    std::int64_t packId = 0;
    std::function<void(const MessagePackCancelResult&)> completion;
};

} // namespace api
