/*
 * Builds the link that opens a web page with the user already signed in. The user name and
 * password digest come from the user's own service and are added only when both are present; the
 * redirect target always follows.
 */
#include "core/api/ApiWebSignIn.h"

#include "core/api/ApiServices.h"
#include "core/libcommon/StringUtils.h"

#include <cstring>

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif

namespace api {

std::string AutoSignInURL(const char* redirect) {
    std::string link = "https://" QV_WEB_HOST "/c/autosigninredirect.php?";

    ServiceHandle* const mine = VX_GetMyService();
    VX_SERVICEDATA account;
    VX_GetServiceInfo(mine, &account);
    if (account.szUserName != nullptr && account.szUserName[0] != '\0' &&
        account.md5Password[0] != '\0') {
        // Both go into a query: a user name such as "a+b@x" must reach the server as it is.
        link.append("email=");
        link.append(fwk::PercentEncode(account.szUserName));
        link.append("&md5=");
        link.append(fwk::PercentEncode(account.md5Password));
        link.push_back('&');
    }
    // Comes after the last use of account, whose user name points into the service.
    VX_ReleaseService(mine);

    link.append("redirect=");
    link.append(fwk::PercentEncode(redirect != nullptr ? redirect : ""));
    return link;
}

std::size_t VX_GetAutoSignInURL(const char* redirect, char* buffer, std::size_t size) {
    const std::string link = AutoSignInURL(redirect);
    // A buffer that is too small stays untouched; the caller sees this from a returned length >=
    // size.
    if (buffer != nullptr && link.size() + 1 <= size) {
        std::memcpy(buffer, link.c_str(), link.size() + 1);
    }
    return link.size();
}

} // namespace api
