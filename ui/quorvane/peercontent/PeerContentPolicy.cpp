/*
 * Turns the configured service hosts into the forms in which the rest of the program asks where a
 * peer's pictures may come from: places for the cleaner, a yes or no for one address, and source
 * text for a content policy. Each host list passes through the same plain-host filter first, so
 * the three answers rest on the same names. Nothing is cached here: each call asks for the hosts
 * again.
 */
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

#include "platform/web/UrlSchemes.h"
#include "ui/common/ServiceHosts.h"

#include <QRegularExpression>

namespace peercontent {

QStringList plainHosts(const QStringList& hosts) {
    // Anything else could end a policy's source list or be read by the engine in its own way.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    QStringList kept;
    for (const QString& host : hosts) {
        // An empty host fails the pattern and drops out. Comparing in lower case makes
        // "Media.example:8080" and "media.example:8080" one entry, in the place of the first.
        if (plain.match(host).hasMatch() && !kept.contains(host.toLower())) {
            kept << host.toLower();
        }
    }
    return kept;
}

QStringList pictureHosts() {
    return plainHosts({ui::ServiceHosts::webHost(), ui::ServiceHosts::mediaHost()});
}

html::PeerContentPlaces picturePlaces() {
    html::PeerContentPlaces places;
    places.bundleScheme = web::kBundleScheme;
    for (const QString& host : pictureHosts()) {
        places.pictureHosts.push_back(host.toStdString());
    }
    return places;
}

bool isOnHosts(const QUrl& url, const QStringList& hosts) {
    const QString scheme = url.scheme().toLower();
    // Other schemes, data pictures included, are refused here, before the cleaner's check could
    // judge them by its own rules.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        return false;
    }
    // The cleaner's own check of a picture's address, on the address as the engine writes it.
    html::PeerContentPlaces places;
    for (const QString& host : plainHosts(hosts)) {
        places.pictureHosts.push_back(host.toStdString());
    }
    return html::isAllowedPictureURL(url.toString(QUrl::FullyEncoded).toStdString(), places);
}

bool isPeerPictureAddress(const QUrl& url) {
    return isOnHosts(url, pictureHosts());
}

QString hostSources(const QStringList& hosts) {
    QStringList sources;
    for (const QString& host : plainHosts(hosts)) {
        sources << QStringLiteral("http://") + host << QStringLiteral("https://") + host;
    }
    return sources.join(u' ');
}

QString pictureSources() {
    QStringList sources{QStringLiteral("data:"), QString::fromLatin1(web::kBundleScheme) + u':'};
    const QString hosts = hostSources(pictureHosts());
    // With no plain host left, appending the empty text would leave a stray space after the bundle
    // source.
    if (!hosts.isEmpty()) {
        sources << hosts;
    }
    return sources.join(u' ');
}

} // namespace peercontent
