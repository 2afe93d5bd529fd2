/*
 * Serves bundle addresses from the program's Qt resources and connects the schemes' handlers to a
 * profile. A load maps its address to a resource path, reads the file whole, fills in the
 * placeholders of an HTML page and hands the bytes on with their type. The fills sit in one map
 * for the whole process, changed by the setter and read by page loads without a lock.
 */
#include "platform/web/BundleScheme.h"

#include "platform/web/ImageMessageURLProtocol.h"
#include "platform/web/MemoryURLProtocol.h"
#include "platform/web/UrlSchemes.h"
#include "platform/web/VidizErirURLProtocol.h"

#include <QFile>
#include <QMimeDatabase>

#include <array>
#include <map>
#include <utility>

namespace web {

namespace {

// Resource folders that pages may load from.
constexpr std::array<const char*, 4> kServedFolders = {"/chatlog/", "/images/", "/web/",
                                                       "/qtwebchannel/"};

// The map is built on first use, so a fill can be set at any point of startup.
std::map<QString, std::function<QString()>>& pageFills() {
    static std::map<QString, std::function<QString()>> fills;
    return fills;
}

} // namespace

void setBundlePageFill(const QString& name, std::function<QString()> fill) {
    if (fill) {
        pageFills()[name] = std::move(fill);
    } else {
        pageFills().erase(name);
    }
}

QString bundleURL(const QString& path) {
    return QStringLiteral("%1://app/%2").arg(QString::fromLatin1(kBundleScheme), path);
}

QString BundleURLProtocol::resourcePath(const QUrl& url) {
    if (url.scheme().compare(QString::fromLatin1(kBundleScheme), Qt::CaseInsensitive) != 0 ||
        url.host() != u"app") {
        return {};
    }
    // Decoding comes before the checks, so "%2e%2e" is seen as "..". The test is for the two dots
    // anywhere, so a file named "a..b.js" is refused as well.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QStringLiteral("..")) || path.contains(u'\\')) {
        return {};
    }
    for (const char* folder : kServedFolders) {
        if (path.startsWith(QString::fromLatin1(folder))) {
            // The colon makes it a Qt resource name: "/web/a.js" becomes ":/web/a.js".
            return u':' + path;
        }
    }
    return {};
}

void BundleURLProtocol::startLoadingOnMainThread() {
    const QString path = resourcePath(url());
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        failedWithError(404);
        return;
    }
    QByteArray data = file.readAll();
    if (path.endsWith(QStringLiteral(".html")) && data.contains("{{")) {
        // Every fill runs for such a page, even if its name does not occur there. They run in name
        // order on the same text, so a placeholder that one fill inserts is replaced too if its
        // name sorts later.
        for (const auto& [name, fill] : pageFills()) {
            data.replace("{{" + name.toUtf8() + "}}", fill().toUtf8());
        }
    }
    QByteArray type =
        QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
    // The MIME database's name for scripts can differ between its versions, so it is set here.
    if (path.endsWith(QStringLiteral(".js"))) {
        type = QByteArrayLiteral("text/javascript");
    }
    success(type, data);
}

void installSchemeHandlers(QWebEngineProfile& profile, ImageMessageFetcher* fetcher) {
    installProtocol(profile, kBundleScheme, [](const QUrl& url, URLLoadingClient& client) {
        return std::make_unique<BundleURLProtocol>(url, client);
    });
    installProtocol(profile, kMemoryScheme, [](const QUrl& url, URLLoadingClient& client) {
        return std::make_unique<MemoryURLProtocol>(url, client);
    });
    // The statistics pages' data, through whichever fetcher the program has bound.
    installProtocol(profile, kVidizErirScheme, [](const QUrl& url, URLLoadingClient& client) {
        return std::make_unique<VXVidizErirURLProtocol>(url, client, vidizErirFetcher());
    });
    // The handler keeps the bare pointer, so the fetcher must outlive every image load the profile
    // can start.
    if (fetcher != nullptr) {
        installProtocol(
            profile, kImageMessageScheme, [fetcher](const QUrl& url, URLLoadingClient& client) {
                return std::make_unique<VXImageMessageURLProtocol>(url, client, *fetcher);
            });
    }
}

} // namespace web
