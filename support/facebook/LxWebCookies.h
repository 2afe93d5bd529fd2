#pragma once

#include <QNetworkCookie>
#include <QString>

class QWebEngineProfile;

namespace facebook {

// The web profile of the OAuth dialog and the cookies its pages set. The dialog's pages get a
// profile of their own (kept in memory, never on disk), apart from the program's other pages,
// so that the social network's cookies reach only the dialog. The profile is made on first use
// and lives as long as the application object. Main thread only.
class LxWebCookies final {
public:
    [[nodiscard]] static QWebEngineProfile* dialogProfile();

    // Removes every cookie of the dialog's profile that a page of the site (a host name) would
    // be sent: the site's own and those of the domains above it. Nothing when the profile was
    // never made.
    static void clearSiteCookies(const QString& siteDomain);

    // Whether a cookie goes to the site.
    [[nodiscard]] static bool belongsToSite(const QNetworkCookie& cookie,
                                            const QString& siteDomain);
};

} // namespace facebook
