/*
 * Checks the two text lines and the state light of the account row against the account record
 * behind it. setAccount writes a record into myService, a ServiceListItem is built on that handle,
 * and its answers are compared with the expected ones. The table test reuses the same account for
 * its cases, so a field that a case does not write keeps its earlier value. The last test holds
 * one row across status changes and counts the references it has on the account.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "core/api/ApiServices.h"
#include "core/api/Records.h"
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using lists::ServiceListItem;
using lists::StateLight;

class AccountRowTest : public hometest::HomeFixture {
protected:
    struct Account {
        const char* userName = "";
        const char* nickName = "";
        const char* failReason = "";
        std::int32_t failCode = 0;
        std::int32_t online = 0;
        std::int32_t desired = 0;
        // A service type of this short name; none when null.
        const char* serviceType = nullptr;
    };

    // Empty strings and zeros are written too, so they clear what an earlier call left. The
    // service type is the exception: with a null serviceType its flag stays unset and a type given
    // earlier remains on the account, so typed cases must come after the untyped ones.
    void setAccount(const Account& account) {
        VX_SERVICEDATA update{};
        update.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kNickName |
                        VX_SERVICEDATA::kFailReason | VX_SERVICEDATA::kFailCode |
                        VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
        update.szUserName = account.userName;
        update.szNickName = account.nickName;
        update.szFailReason = account.failReason;
        update.nFailCode = account.failCode;
        update.nOnlineStatus = account.online;
        update.nDesiredOnlineStatus = account.desired;
        if (account.serviceType != nullptr) {
            VX_SERVICETYPEDATA type{};
            type.uFlags = VX_SERVICETYPEDATA::kShortName;
            type.szShortName = account.serviceType;
            if (serviceType_ != nullptr) {
                api::VX_ReleaseServiceType(serviceType_);
            }
            serviceType_ = api::VX_CreateServiceType(&type);
            update.uFlags |= VX_SERVICEDATA::kServiceType;
            update.hServiceType = serviceType_;
        }
        api::VX_UpdateService(myService, &update);
    }

    ~AccountRowTest() override {
        if (serviceType_ != nullptr) {
            api::VX_ReleaseServiceType(serviceType_);
        }
    }

    // The fixture's own reference to the last type created, given back when another type replaces
    // it or when the test ends.
    ServiceTypeHandle* serviceType_ = nullptr;
};

// The light is expected twice because a blinking one depends on the parity of the seconds passed
// to stateLight: 1000 gives evenSecond and 1001 gives oddSecond.
struct RowCase {
    const char* name;
    std::int32_t online;
    std::int32_t desired;
    const char* userName;
    const char* nickName;
    const char* failReason;
    std::int32_t failCode;
    const char* serviceType;
    const char* firstLine;
    const char* secondLine;
    StateLight evenSecond;
    StateLight oddSecond;
};

TEST_F(AccountRowTest, TwoLinesAndStateLightFollowTheAccountRecord) {
    using L = StateLight;
    // Going from status 0 to a desired 1 blinks between the desired status's green and red; from 0
    // to 5 it is yellow and red. Code 6 has a text of its own that hides the reason, while 9 has
    // none and lets "Server full" through. With code 5 but a desired status of 1 the failure stays
    // hidden and the user name is shown.
    const RowCase cases[] = {
        {"offline, no user", 0, 0, "", "", "", 0, nullptr, "Quorvane - Not Connected",
         "Tap here to sign in", L::Red, L::Red},
        {"offline with user", 0, 0, "anna", "", "", 0, nullptr, "Quorvane - Not Connected", "anna",
         L::Red, L::Red},
        {"online", 1, 1, "anna", "Ann", "", 0, nullptr, "Quorvane", "anna - Ann", L::Green,
         L::Green},
        {"nickname only", 1, 1, "", "Ann", "", 0, nullptr, "Quorvane", "Ann", L::Green, L::Green},
        {"logging in blinks", 0, 1, "anna", "", "", 0, nullptr, "Quorvane - Logging In", "anna",
         L::Green, L::Red},
        {"logging out", 1, 0, "anna", "", "", 0, nullptr, "Quorvane - Logging Out", "anna", L::Red,
         L::Red},
        {"away", 2, 2, "anna", "", "", 0, nullptr, "Quorvane", "anna", L::Yellow, L::Yellow},
        {"busy sign-in blinks", 0, 5, "anna", "", "", 0, nullptr, "Quorvane - Logging In", "anna",
         L::Yellow, L::Red},
        {"code text wins over reason", 0, 0, "anna", "", "Bad password", 6, nullptr,
         "Quorvane - Not Connected", "Login Incorrect", L::Failure, L::Failure},
        {"reason for an unknown code", 0, 0, "anna", "", "Server full", 9, nullptr,
         "Quorvane - Not Connected", "Server full", L::Failure, L::Failure},
        {"code alone", 0, 0, "anna", "", "", 1, nullptr, "Quorvane - Not Connected",
         "Signed on elsewhere", L::Failure, L::Failure},
        {"errors only while fully offline", 0, 1, "anna", "", "Server full", 5, nullptr,
         "Quorvane - Logging In", "anna", L::Green, L::Red},
        {"typed account offline", 0, 0, "anna", "", "", 0, "Jabber", "Jabber - Offline", "anna",
         L::Red, L::Red},
        {"typed account without name", 0, 0, "anna", "", "", 0, "", "Offline", "anna", L::Red,
         L::Red},
    };
    for (const RowCase& row : cases) {
        SCOPED_TRACE(row.name);
        setAccount({row.userName, row.nickName, row.failReason, row.failCode, row.online,
                    row.desired, row.serviceType});
        ServiceListItem item(myService, nullptr);
        EXPECT_EQ(item.firstLineText().toStdString(), row.firstLine);
        EXPECT_EQ(item.secondLineText().toStdString(), row.secondLine);
        EXPECT_EQ(ServiceListItem::stateLight(&item, 1000), row.evenSecond);
        EXPECT_EQ(ServiceListItem::stateLight(&item, 1001), row.oddSecond);
    }
    EXPECT_EQ(ServiceListItem::stateLight(nullptr, 1000), StateLight::Red);
}

TEST_F(AccountRowTest, FacebookLinkedAccountShowsTheNumericUserId) {
    // 9000000001 needs more than 32 bits, so an id narrowed on its way to the row would show up
    // here too.
    me = makeContact(9'000'000'001LL);
    setAccount({"1234@fb.quorvane.example", "Ann", "", 0, 1, 1, nullptr});
    const ServiceListItem item(myService, nullptr);
    EXPECT_EQ(item.secondLineText(), QStringLiteral("9000000001 - Ann"));
}

TEST_F(AccountRowTest, RowFollowsTheAccountAndLetsGoOfItWhenItIsRemoved) {
    setAccount({"anna", "", "", 0, 0, 0, nullptr});
    auto item = std::make_unique<ServiceListItem>(myService, nullptr);
    // Read while the row lives, so the count includes the row's reference and held - 1 means that
    // the row has let go.
    const std::uint32_t held = api::VX_GetRefCount(myService);

    setMyService(1, 1);
    EXPECT_EQ(item->firstLineText(), QStringLiteral("Quorvane"));

    // The hidden status makes the row drop its handle even though the desired status is still 1.
    setMyService(api::kHiddenOnlineStatus, 1);
    EXPECT_EQ(item->hService(), nullptr);
    EXPECT_EQ(api::VX_GetRefCount(myService), held - 1);
    // Later changes find no account to read.
    setMyService(0, 0);
    EXPECT_EQ(item->sdCache().nOnlineStatus, api::kHiddenOnlineStatus);
    // The row has already released the account, so destroying it must not lower the count again.
    item.reset();
    EXPECT_EQ(api::VX_GetRefCount(myService), held - 1);
}

} // namespace
