#pragma once

// The plain records through which the user interface and the client services create, update
// and read the objects of the core. Every record starts with uFlags, the mask of the fields
// meant: create and update copy only the masked fields; get-info fills every field it knows
// and leaves uFlags as the caller set it (the location and profile-access readers set it
// themselves). Text pointers that get-info fills point into the object's own storage and
// stay valid while the object lives and is not updated. On create and update a null text
// pointer counts as the empty text.
//
// The mask bits are the record's own constants (VX_SERVICEDATA::kUserName, ...). Declaring
// a record with {} zeroes every field.

#include <sys/time.h>

#include <cstdint>

struct DataMapHandle;
struct ServiceHandle;
struct ServiceTypeHandle;

namespace Q {
class Contactable;
} // namespace Q

// A picture or icon of the user interface named by a resource text. The core keeps the
// pointer and never owns, copies or frees the text: the user interface passes texts that
// outlive the objects holding them (string literals).
using VX_RESOURCE = const char*;

// A signed-in account (vexilon::Service).
struct VX_SERVICEDATA {
    static constexpr std::uint32_t kServiceType = 0x1;
    static constexpr std::uint32_t kUserName = 0x2;
    static constexpr std::uint32_t kNickName = 0x4;
    static constexpr std::uint32_t kOnlineStatus = 0x8;
    static constexpr std::uint32_t kDesiredOnlineStatus = 0x10;
    static constexpr std::uint32_t kIcon = 0x20;
    static constexpr std::uint32_t kFailReason = 0x40;
    static constexpr std::uint32_t kFailCode = 0x80;
    static constexpr std::uint32_t kStatusMessage = 0x100;
    static constexpr std::uint32_t kPassword = 0x200;
    static constexpr std::uint32_t kNotify = 0x400;
    static constexpr std::uint32_t kPasswordDigest = 0x800;
    static constexpr std::uint32_t kOtherSettings = 0x1000;

    std::uint32_t uFlags = 0;
    ServiceTypeHandle* hServiceType = nullptr;
    const char* szUserName = nullptr;
    const char* szPassword = nullptr;
    const char* szNickName = nullptr;
    const char* szStatusMessage = nullptr;
    const char* szFailReason = nullptr;
    std::int32_t nFailCode = 0;
    std::int32_t nOnlineStatus = 0;
    std::int32_t nDesiredOnlineStatus = 0;
    VX_RESOURCE resIcon = nullptr;
    bool bNotify = false;
    // Update merges its entries into the service's own map; get-info gives the service's map
    // (no reference taken).
    DataMapHandle* hOtherSettings = nullptr;
    // MD5 of the password, 32 lower-case hexadecimal digits, or empty. Updating the password
    // writes it here as well.
    char md5Password[33] = {};
    // Read only: MD5 of the user name, 32 lower-case hexadecimal digits.
    char szHash[33] = {};
};

// A kind of service.
struct VX_SERVICETYPEDATA {
    static constexpr std::uint32_t kName = 0x1;
    static constexpr std::uint32_t kShortName = 0x2;
    static constexpr std::uint32_t kIcon = 0x4;
    static constexpr std::uint32_t kCapFlags = 0x8;
    static constexpr std::uint32_t kServiceIcon = 0x10;
    // The avatar type text, width and height together.
    static constexpr std::uint32_t kAvatar = 0x20;

    std::uint32_t uFlags = 0;
    std::uint32_t uCapFlags = 0;
    const char* szName = nullptr;
    const char* szShortName = nullptr;
    const char* szAvatarType = nullptr;
    std::int32_t avatarWidth = 0;
    std::int32_t avatarHeight = 0;
    // Copied on every update, whatever the mask.
    std::int32_t bridgeType_ = 0;
    VX_RESOURCE resServiceIcon = nullptr;
    VX_RESOURCE resIcon = nullptr;
};

// A contact (Q::Contact).
struct VX_CONTACTDATA {
    static constexpr std::uint32_t kContactId = 0x1;
    static constexpr std::uint32_t kService = 0x2;
    static constexpr std::uint32_t kUsername = 0x4;
    static constexpr std::uint32_t kNickname = 0x8;
    static constexpr std::uint32_t kStatusMessage = 0x10;
    static constexpr std::uint32_t kOnlineStatus = 0x20;
    static constexpr std::uint32_t kDeviceType = 0x80;
    static constexpr std::uint32_t kUserData = 0x100;
    static constexpr std::uint32_t kPrivileges = 0x800;
    static constexpr std::uint32_t kBlockFlags = 0x1000;
    static constexpr std::uint32_t kCustomNickname = 0x2000;
    static constexpr std::uint32_t kAvatarId = 0x4000;
    static constexpr std::uint32_t kHasAvatar = 0x8000;
    static constexpr std::uint32_t kReputation = 0x10000;

    std::uint32_t uFlags = 0;
    ServiceHandle* hService = nullptr;
    std::int64_t contactId = 0;
    const char* szCustomNickname = nullptr;
    const char* szUsername = nullptr;
    const char* szNickname = nullptr;
    const char* szStatusMessage = nullptr;
    // Read only: the contact's hash.
    const char* szHash = nullptr;
    std::int32_t nOnlineStatus = 0;
    std::int32_t nDeviceType = 0;
    DataMapHandle* hUserData = nullptr;
    std::int32_t privileges = 0;
    std::uint64_t reputation = 0;
    std::int32_t blockFlags = 0;
    std::int32_t newAvatarId = 0;
    bool bHasAvatar = false;
    // The user interface's own mark; the core never reads or writes it.
    bool bHasChanged = false;
};

// A chat message (Q::Message).
struct VX_MESSAGEDATA {
    static constexpr std::uint32_t kCorrelationId = 0x1;
    static constexpr std::uint32_t kSource = 0x2;
    static constexpr std::uint32_t kTarget = 0x4;
    static constexpr std::uint32_t kType = 0x10;
    static constexpr std::uint32_t kData = 0x20;
    static constexpr std::uint32_t kComplete = 0x40;
    static constexpr std::uint32_t kDeliveryType = 0x80;
    static constexpr std::uint32_t kServerTime = 0x100;
    static constexpr std::uint32_t kLocalTime = 0x200;
    static constexpr std::uint32_t kTotalSize = 0x400;
    static constexpr std::uint32_t kAcked = 0x800;
    static constexpr std::uint32_t kFailed = 0x1000;
    static constexpr std::uint32_t kRead = 0x2000;
    static constexpr std::uint32_t kAdvertURL = 0x4000;
    static constexpr std::uint32_t kCaption = 0x8000;
    static constexpr std::uint32_t kAdvertUID = 0x10000;

    std::uint32_t uFlags = 0;
    std::int64_t correlationId = 0;
    // Null for the user's own messages.
    Q::Contactable* hSource = nullptr;
    Q::Contactable* hTarget = nullptr;
    // Read only.
    bool targetIsGroup = false;
    bool isComplete = false;
    bool isFailed = false;
    bool isRead = false;
    const char* szType = nullptr;
    const char* szAdvertUID = nullptr;
    const char* szAdvertURL = nullptr;
    const char* szCaption = nullptr;
    // The payload: cbData bytes at pData, or, when cbData is 0, the NUL-terminated text at
    // pData (a null pData is then the empty payload).
    const char* pData = nullptr;
    std::uint64_t cbData = 0;
    std::int32_t deliveryType = 0;
    timeval tvServerTime = {};
    timeval tvLocalTime = {};
    // One field of the message: either mask writes it, and get-info reads it into both.
    std::uint64_t in_cbTotalSize = 0;
    std::uint64_t out_cbAcked = 0;
};

// A group (Q::Group).
struct VX_GROUPDATA {
    static constexpr std::uint32_t kName = 0x1;
    static constexpr std::uint32_t kState = 0x2;
    static constexpr std::uint32_t kService = 0x4;
    static constexpr std::uint32_t kGroupId = 0x8;
    static constexpr std::uint32_t kDescription = 0x10;
    static constexpr std::uint32_t kUserSettings = 0x20;
    static constexpr std::uint32_t kAvatarId = 0x40;
    static constexpr std::uint32_t kHasAvatar = 0x80;
    static constexpr std::uint32_t kOwnerId = 0x100;
    static constexpr std::uint32_t kAttribute5 = 0x200;
    // fAttribute9 and fAttribute10 together.
    static constexpr std::uint32_t kAttributes9And10 = 0x400;
    static constexpr std::uint32_t kAttribute11 = 0x800;
    static constexpr std::uint32_t kAttribute12 = 0x1000;
    static constexpr std::uint32_t kAttribute13Bit0 = 0x2000;
    static constexpr std::uint32_t kAttribute13Bit1 = 0x4000;
    static constexpr std::uint32_t kAttribute1 = 0x8000;
    static constexpr std::uint32_t kMemberCount = 0x10000;
    // categoryIds and the attribute-3-empty flag bit together.
    static constexpr std::uint32_t kCategories = 0x40000;
    // nSubscriptionValue and the subscription flag bit together.
    static constexpr std::uint32_t kSubscription = 0x80000;
    static constexpr std::uint32_t kBFlag = 0x100000;

    // Bits of flagBits.
    static constexpr std::uint8_t kFlagHasAvatar = 0x01;
    // The two-bit value of group attribute 11, in bits 1 and 2.
    static constexpr std::uint8_t kFlagAttribute11 = 0x06;
    static constexpr unsigned kFlagAttribute11Shift = 1;
    static constexpr std::uint8_t kFlagAttribute12 = 0x08;
    static constexpr std::uint8_t kFlagAttribute13Bit0 = 0x10;
    static constexpr std::uint8_t kFlagAttribute13Bit1 = 0x20;
    static constexpr std::uint8_t kFlagAttribute3Empty = 0x40;
    static constexpr std::uint8_t kFlagSubscription = 0x80;

    static constexpr int kMaxCategories = 10;

    std::uint32_t uFlags = 0;
    ServiceHandle* hService = nullptr;
    std::int64_t groupId = 0;
    std::int64_t ownerId = 0;
    const char* szName = nullptr;
    // 2 once the user has left or the group was deleted.
    std::uint32_t nState = 0;
    const char* szDescription = nullptr;
    const char* szAttribute1 = nullptr;
    // Taken on update only while the group has no members loaded.
    std::uint32_t nMemberCount = 0;
    // Bit 0: the user muted the group.
    std::uint32_t uUserSettings = 0;
    std::uint32_t nAttribute5 = 0;
    float fAttribute9 = 0;
    float fAttribute10 = 0;
    std::int32_t avatarId = 0;
    std::uint8_t flagBits = 0;
    std::uint32_t nSubscriptionValue = 0;
    // Bit 0 used.
    std::uint8_t bFlag = 0;
    // Ended by a 0 when fewer than kMaxCategories.
    std::uint16_t categoryIds[kMaxCategories] = {};
};

// A location as the "loc" category of a profile DataMap keeps it.
struct VX_LOCATIONDATA {
    static constexpr std::uint32_t kLatitude = 0x1;
    static constexpr std::uint32_t kLongitude = 0x2;
    static constexpr std::uint32_t kAccuracy = 0x4;
    static constexpr std::uint32_t kTime = 0x8;
    static constexpr std::uint32_t kLocalName = 0x10;
    static constexpr std::uint32_t kFriendlyName = 0x20;
    static constexpr std::uint32_t kAreaName = 0x40;
    static constexpr std::uint32_t kCountryCode = 0x80;
    // bManualPosition is known.
    static constexpr std::uint32_t kManualPosition = 0x100;

    std::uint32_t uFlags = 0;
    // Degrees, -90 to 90.
    float latitude = 0;
    // Degrees, -180 to 180.
    float longitude = 0;
    // Metres, at most 3000.
    float accuracy = 0;
    // Seconds since the epoch when the location was stored.
    std::int32_t time = 0;
    bool bManualPosition = false;
    char szLocalName[180] = {};
    char szFriendlyName[180] = {};
    char szAreaName[240] = {};
    char szCountryCode[8] = {};
};

// Who may see one category of the user's profile.
struct VX_USERACLDATA {
    // Set by the reader: which of "a", "b" and "t" were present.
    static constexpr std::uint32_t kA = 0x1;
    static constexpr std::uint32_t kB = 0x2;
    static constexpr std::uint32_t kT = 0x4;

    std::uint32_t uFlags = 0;
    // Bits 2, 4 and 8 of "a": cumulative audience levels.
    bool bVisibleLevel1 = false;
    bool bVisibleLevel2 = false;
    bool bVisibleLevel3 = false;
    // "b" is not 0.
    bool bFlagB = false;
    // "t" is not 0.
    bool bFlagT = false;
};

static_assert(sizeof(VX_USERACLDATA) == 12);
