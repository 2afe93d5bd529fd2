/*
 * Keeps a copy of an account's record and derives the row's two texts and its light from it. The
 * constructor reads the record and subscribes to the account; each change signal runs
 * serviceDidChange(), which reads it again and has the controller's data source update the list.
 * The texts and the light are worked out on demand from the copy, mainly from two numbers: the
 * status the account has and the status it was asked for. The row owns one reference of the
 * account until the account goes or the row is destroyed.
 */
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include "ui/quorvane/lists/home/HomeListDataSource.h"
#include "ui/quorvane/lists/home/HomeViewController.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/SignInSettings.h"

namespace lists {

namespace {

// A std::string must not be built from a null pointer, so a missing text becomes an empty one.
std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString failCodeText(std::int32_t code) {
    switch (code) {
    case 1:
        return ui::LocalizedString("Signed on elsewhere");
    case 2:
        return ui::LocalizedString("Disconnected");
    case 3:
        return ui::LocalizedString("Gateway Disconnected");
    case 4:
        return ui::LocalizedString("Connection Attempt Throttled");
    case 5:
        return ui::LocalizedString("Unable to Connect");
    case 6:
        return ui::LocalizedString("Login Incorrect");
    // Empty for an unlisted code, which lets secondLineText() keep what it already has.
    default:
        return {};
    }
}

// The user's own numeric id, which the protocol client keeps for the account.
long long ownUserId(ServiceHandle* service) {
    const Q::Contact* const me = api::call<api::commands::GetMyHandle>(service);
    // Without a contact for the user the id is 0, and the row shows that number.
    return me != nullptr ? api::VX_GetContactId(me) : 0;
}

} // namespace

ServiceListItem::ServiceListItem(ServiceHandle* service, HomeViewController* controller)
    : hService_(api::VX_RetainService(service)), controller_(controller) {
    readRecord();
    subscription_ = api::ScopedSubscription::Service(hService_, [this] { serviceDidChange(); });
}

ServiceListItem::~ServiceListItem() {
    // The callback holds a bare `this`, so the subscription ends before anything else is taken
    // down. Left to the member's own destructor, it would outlast the release of the account
    // below.
    subscription_.reset();
    api::VX_ReleaseService(hService_);
}

void ServiceListItem::readRecord() {
    if (hService_ == nullptr) {
        return;
    }
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(hService_, &record);
    sdCache_.hServiceType = record.hServiceType;
    sdCache_.szUserName = textOf(record.szUserName);
    sdCache_.szNickName = textOf(record.szNickName);
    sdCache_.szFailReason = textOf(record.szFailReason);
    sdCache_.nFailCode = record.nFailCode;
    sdCache_.nOnlineStatus = record.nOnlineStatus;
    sdCache_.nDesiredOnlineStatus = record.nDesiredOnlineStatus;
    // Cleared first, so that an account without a type does not keep the short name of an earlier
    // read.
    stdCache_ = {};
    if (record.hServiceType != nullptr) {
        VX_SERVICETYPEDATA type{};
        api::VX_GetServiceTypeInfo(record.hServiceType, &type);
        stdCache_.szShortName = textOf(type.szShortName);
    }
}

void ServiceListItem::serviceDidChange() {
    if (hService_ != nullptr) {
        readRecord();
        // Relies on the fresh read just above. The cached record stays after the handle is
        // dropped, and later signals skip this block because the handle is null.
        if (sdCache_.nOnlineStatus == api::kHiddenOnlineStatus) {
            // The account has gone: keep nothing of it.
            subscription_.reset();
            api::VX_ReleaseService(hService_);
            hService_ = nullptr;
        }
    }
    if (controller_ != nullptr && controller_->dataSource() != nullptr) {
        controller_->dataSource()->update();
    }
}

// Compares the status reached with the status wanted. Both set gives the bare name, neither gives
// "Offline" (or "Not Connected" for an account without a type), only wanted gives "Logging In",
// and only reached gives "Logging Out". An empty name drops the dash as well.
QString ServiceListItem::firstLineText() const {
    const bool typed = sdCache_.hServiceType != nullptr;
    QString text = typed ? fromUtf8(stdCache_.szShortName) : ui::LocalizedString("Quorvane");
    const bool online = sdCache_.nOnlineStatus != 0;
    const bool desired = sdCache_.nDesiredOnlineStatus != 0;
    if (online && desired) {
        return text;
    }
    if (!text.isEmpty()) {
        text += QStringLiteral(" - ");
    }
    if (!online && !desired) {
        return text + ui::LocalizedString(typed ? "Offline" : "Not Connected");
    }
    return text + ui::LocalizedString(desired ? "Logging In" : "Logging Out");
}

// Starts with the user name and nickname, as in "ann - Ann". Once the account is offline and meant
// to be, an error replaces them: the fail reason first, then the text of a known fail code over
// that. With code 6 and any reason the line reads "Login Incorrect".
QString ServiceListItem::secondLineText() const {
    QString text;
    if (sdCache_.szUserName.find(account::kFacebookAccountSuffix) != std::string::npos) {
        text = QString::number(ownUserId(hService_));
    } else {
        text = fromUtf8(sdCache_.szUserName);
    }
    if (!sdCache_.szNickName.empty()) {
        if (!text.isEmpty()) {
            text += QStringLiteral(" - ");
        }
        text += fromUtf8(sdCache_.szNickName);
    }
    if (sdCache_.nOnlineStatus == 0 && sdCache_.nDesiredOnlineStatus == 0) {
        if (!sdCache_.szFailReason.empty()) {
            text = fromUtf8(sdCache_.szFailReason);
        }
        if (const QString reason = failCodeText(sdCache_.nFailCode); !reason.isEmpty()) {
            text = reason;
        }
    }
    // Reached with no name and no error to show; an account that is online keeps an empty line
    // instead.
    if (text.isEmpty() && sdCache_.nOnlineStatus == 0) {
        text = ui::LocalizedString("Tap here to sign in");
    }
    return text;
}

bool ServiceListItem::isSigningIn() const {
    return sdCache_.nOnlineStatus == 0 && sdCache_.nDesiredOnlineStatus != 0;
}

StateLight ServiceListItem::stateLight(const ServiceListItem* item, std::int64_t secondsSince1970) {
    if (item == nullptr) {
        return StateLight::Red;
    }
    const ServiceDataCache& record = item->sdCache();
    // While signing in with a wanted status of 1, second 11 gives red and second 12 gives green.
    // The blink comes from the clock alone, so it is seen only if the row is redrawn.
    if (item->isSigningIn() && secondsSince1970 % 2 != 0) {
        return StateLight::Red;
    }
    // The colour tells the wanted status, not the one reached. At 0, a fail code or a fail reason
    // is enough to turn plain red into the failure light.
    switch (record.nDesiredOnlineStatus) {
    case 1:
        return StateLight::Green;
    case 0:
        return record.nFailCode != 0 || !record.szFailReason.empty() ? StateLight::Failure
                                                                     : StateLight::Red;
    default:
        return StateLight::Yellow;
    }
}

QString ServiceListItem::stateLightImage(StateLight light) {
    switch (light) {
    case StateLight::Green:
        return QStringLiteral(":/images/table_accessory_green@2x.png");
    case StateLight::Failure:
        return QStringLiteral(":/images/table_accessory_failure@2x.png");
    case StateLight::Yellow:
        return QStringLiteral(":/images/table_accessory_yellow@2x.png");
    case StateLight::Red:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enum.
        break;
    }
    return QStringLiteral(":/images/table_accessory_red@2x.png");
}

} // namespace lists
