#include "ui/common/AutoSignIn.h"

#include "core/api/ApiServices.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/VXString.h"

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif

namespace ui::VXString {

QString stringWithAutoSignIn(const QString& target) {
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA account;
    api::VX_GetServiceInfo(mine, &account);
    // Copied out before the reference is given up: the record's texts point into the service.
    const QString userName = stringWithOptionalUTF8String(account.szUserName);
    const QString digest = stringWithOptionalUTF8String(account.md5Password);
    api::VX_ReleaseService(mine);

    // The service's site is HTTPS; a web host set in its place is a development server on
    // this machine (the demo's), which speaks plain HTTP like the web API there.
    const QString host = ServiceHosts::webHost();
    const QString site = host == QLatin1String(QV_WEB_HOST) ? QStringLiteral("https://" QV_WEB_HOST)
                                                            : QStringLiteral("http://") + host;
    return site + QStringLiteral("/c/autosigninredirect.php") +
           QStringLiteral("?platform=mac&email=") + URLencode(userName) + QStringLiteral("&md5=") +
           URLencode(digest) + QStringLiteral("&redirect=") + URLencode(target);
}

} // namespace ui::VXString
