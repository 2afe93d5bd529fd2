/*
 * Decides, from address and resource type alone, whether a request of an entry's page goes out.
 * interceptRequest passes both to allows, which keeps no state and tries the schemes in turn; what
 * no branch admits is blocked.
 */
#include "ui/quorvane/media/PackEntryRequestFilter.h"

#include "platform/web/UrlSchemes.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

namespace media {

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
    // An address carrying a user name or password is refused even for a picture, so the host check
    // below sees plain web picture addresses only.
    if (resourceType != QWebEngineUrlRequestInfo::ResourceTypeImage || !url.userInfo().isEmpty()) {
        return false;
    }
    return peercontent::isPeerPictureAddress(url);
}

} // namespace media
