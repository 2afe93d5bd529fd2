#pragma once

#include <QString>

namespace facebook {

// Where the social network's pages and APIs are: configuration, with defaults set when the
// program is built and one test server that takes the place of all of them at run time.
// Hosts may carry a port ("host:port").
struct LxFacebookHosts {
    // The OAuth authorize page and the Graph API.
    QString graphHost;
    // The web site: the dialog page, the login-success page and the cookies.
    QString webHost;
    // The legacy REST API (FQL queries).
    QString apiHost;
    // Plain http for every page (a test server on the loopback has no certificate).
    bool plainHttp = false;

    // The hosts the program was built with.
    [[nodiscard]] static LxFacebookHosts defaults();
    // One server for every page; plain http when it is on the loopback.
    [[nodiscard]] static LxFacebookHosts single(const QString& host, int port);
    [[nodiscard]] static bool isLoopback(const QString& host);

    // "https://" + the Graph host + "/oauth/authorize" (no query).
    [[nodiscard]] QString authorizePage() const;
    // "http://" + the web host + "/connect/login_success.html": where the dialog ends.
    [[nodiscard]] QString redirectPage() const;
    // The dialog page without its scheme: the web host + "/connect/uiserver.php".
    [[nodiscard]] QString dialogPageWithoutScheme() const;
    // The redirect page without its scheme.
    [[nodiscard]] QString redirectPageWithoutScheme() const;
    // "https://" + the Graph host, to which "/" and a Graph path are added.
    [[nodiscard]] QString graphRoot() const;
    // "https://" + the REST API host + "/method/fql.query" (no query).
    [[nodiscard]] QString fqlPage() const;
    // The web site's addresses whose cookies signing out removes: over http and over https.
    [[nodiscard]] QString siteURL(bool secure) const;
    // The web host without its port, as cookies name their domain.
    [[nodiscard]] QString siteDomain() const;

private:
    [[nodiscard]] QString secureScheme() const;
};

} // namespace facebook
