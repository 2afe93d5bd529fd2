#include "support/webrequests/WRProxySettings.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

namespace webrequests {

std::optional<std::vector<WRProxyEntry>> WRSystemProxies::proxiesForURL(const QUrl& url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    std::vector<WRProxyEntry> entries;
    for (const QNetworkProxy& proxy : proxies) {
        WRProxyEntry entry;
        switch (proxy.type()) {
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            entry.type = "HTTP";
            break;
        case QNetworkProxy::Socks5Proxy:
            entry.type = "SOCKS";
            break;
        default:
            entry.type = "DIRECT";
            break;
        }
        if (entry.type != "DIRECT") {
            entry.host = proxy.hostName().toStdString();
            entry.port = proxy.port();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace webrequests
