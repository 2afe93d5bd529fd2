/*
 * Requests are judged by scheme first, then by resource type and host together; interceptRequest
 * only acts on a refusal.
 */
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"

#include "platform/web/UrlSchemes.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

namespace chatlog {

void ChatLogRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl(), info.resourceType())) {
        info.block(true);
    }
}

bool ChatLogRequestFilter::allows(const QUrl& url,
                                  QWebEngineUrlRequestInfo::ResourceType resourceType) {
    const QString scheme = url.scheme().toLower();
    // These schemes pass for every resource type, frame documents included, with no look at the
    // host.
    if (scheme == QLatin1String(web::kBundleScheme) ||
        scheme == QLatin1String(web::kImageMessageScheme) ||
        scheme == QLatin1String(web::kMemoryScheme) || scheme == u"data") {
        return true;
    }
    // Both must hold: a script from a picture host is refused. The host list is built only for
    // images.
    return resourceType == QWebEngineUrlRequestInfo::ResourceTypeImage &&
           peercontent::isOnHosts(url, pictureHosts());
}

QStringList ChatLogRequestFilter::pictureHosts() {
    return peercontent::plainHosts(peercontent::pictureHosts()
                                   << ui::ServiceHosts::staticMapHost());
}

} // namespace chatlog
