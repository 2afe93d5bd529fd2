#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"

#include "platform/web/UrlSchemes.h"

namespace chatlog {

void ChatLogRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl(), info.resourceType())) {
        info.block(true);
    }
}

bool ChatLogRequestFilter::allows(const QUrl& url,
                                  QWebEngineUrlRequestInfo::ResourceType resourceType) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(web::kBundleScheme) ||
        scheme == QLatin1String(web::kImageMessageScheme) ||
        scheme == QLatin1String(web::kMemoryScheme) || scheme == u"data") {
        return true;
    }
    if (scheme == u"http" || scheme == u"https") {
        return resourceType == QWebEngineUrlRequestInfo::ResourceTypeImage;
    }
    return false;
}

} // namespace chatlog
