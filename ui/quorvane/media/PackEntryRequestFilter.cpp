#include "ui/quorvane/media/PackEntryRequestFilter.h"

#include "platform/web/UrlSchemes.h"
#include "ui/common/ServiceHosts.h"

namespace media {

namespace {

// Whether the address is on the host ("host" or "host:port", the scheme's port when none).
bool isOnHost(const QUrl& url, const QString& hostAndPort) {
    if (hostAndPort.isEmpty()) {
        return false;
    }
    const QUrl host(QStringLiteral("//") + hostAndPort);
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    return host.isValid() && !host.host().isEmpty() && host.userInfo().isEmpty() &&
           url.host().compare(host.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == host.port(defaultPort);
}

} // namespace

void PackEntryRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl(), info.resourceType())) {
        info.block(true);
    }
}

bool PackEntryRequestFilter::allows(const QUrl& url,
                                    QWebEngineUrlRequestInfo::ResourceType resourceType) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(web::kBundleScheme)) {
        return true;
    }
    if (scheme == u"data") {
        // The page itself comes as a data address; the entry's inline pictures too.
        return resourceType == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
               resourceType == QWebEngineUrlRequestInfo::ResourceTypeImage;
    }
    if (scheme != u"http" && scheme != u"https") {
        return false;
    }
    if (resourceType != QWebEngineUrlRequestInfo::ResourceTypeImage || !url.userInfo().isEmpty()) {
        return false;
    }
    return isOnHost(url, ui::ServiceHosts::webHost()) ||
           isOnHost(url, ui::ServiceHosts::mediaHost());
}

} // namespace media
