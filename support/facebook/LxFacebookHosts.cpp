/*
 * Chooses the hosts and joins them with fixed paths into page addresses. A set of hosts comes from
 * defaults(), whose three names the build can override with macros, or from single(), which points
 * all three at one server. The address methods read that set, and plainHttp decides the scheme of
 * those that go through secureScheme(). A host text may hold a port, which siteDomain() cuts off
 * again.
 */
#include "support/facebook/LxFacebookHosts.h"

#include <QHostAddress>

#ifndef QV_FACEBOOK_GRAPH_HOST
#define QV_FACEBOOK_GRAPH_HOST "graph.facebook.com"
#endif
#ifndef QV_FACEBOOK_WEB_HOST
#define QV_FACEBOOK_WEB_HOST "www.facebook.com"
#endif
#ifndef QV_FACEBOOK_API_HOST
#define QV_FACEBOOK_API_HOST "api.facebook.com"
#endif

namespace facebook {

LxFacebookHosts LxFacebookHosts::defaults() {
    LxFacebookHosts hosts;
    hosts.graphHost = QStringLiteral(QV_FACEBOOK_GRAPH_HOST);
    hosts.webHost = QStringLiteral(QV_FACEBOOK_WEB_HOST);
    hosts.apiHost = QStringLiteral(QV_FACEBOOK_API_HOST);
    return hosts;
}

LxFacebookHosts LxFacebookHosts::single(const QString& host, int port) {
    // The host comes without a port, since a colon outside brackets is read as IPv6: "::1" with
    // port 8080 becomes "[::1]:8080". A port of 0 or less adds nothing.
    const bool ipv6 = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
    const QString name = ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const QString withPort = port > 0 ? name + QLatin1Char(':') + QString::number(port) : name;
    LxFacebookHosts hosts;
    hosts.graphHost = withPort;
    hosts.webHost = withPort;
    hosts.apiHost = withPort;
    hosts.plainHttp = isLoopback(host);
    return hosts;
}

bool LxFacebookHosts::isLoopback(const QString& host) {
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) {
        bare = bare.mid(1, bare.size() - 2);
    }
    if (bare.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Names are not looked up: text that is no numeric address gives a null address and counts as
    // not loopback.
    const QHostAddress address(bare);
    return !address.isNull() && address.isLoopback();
}

QString LxFacebookHosts::secureScheme() const {
    return plainHttp ? QStringLiteral("http://") : QStringLiteral("https://");
}

QString LxFacebookHosts::authorizePage() const {
    return secureScheme() + graphHost + QStringLiteral("/oauth/authorize");
}

QString LxFacebookHosts::redirectPage() const {
    // Stays http whatever plainHttp says, unlike the pages built on secureScheme().
    return QStringLiteral("http://") + redirectPageWithoutScheme();
}

QString LxFacebookHosts::dialogPageWithoutScheme() const {
    return webHost + QStringLiteral("/connect/uiserver.php");
}

QString LxFacebookHosts::redirectPageWithoutScheme() const {
    return webHost + QStringLiteral("/connect/login_success.html");
}

QString LxFacebookHosts::graphRoot() const {
    return secureScheme() + graphHost;
}

QString LxFacebookHosts::fqlPage() const {
    return secureScheme() + apiHost + QStringLiteral("/method/fql.query");
}

QString LxFacebookHosts::siteURL(bool secure) const {
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + webHost +
           QLatin1Char('/');
}

QString LxFacebookHosts::siteDomain() const {
    if (webHost.startsWith(QLatin1Char('['))) {
        // "[::1]:8080" gives "::1"; the colons inside the brackets must not be taken for the one
        // before a port.
        const qsizetype end = webHost.indexOf(QLatin1Char(']'));
        return end > 0 ? webHost.mid(1, end - 1) : webHost;
    }
    const qsizetype colon = webHost.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? webHost.left(colon) : webHost;
}

} // namespace facebook
