#include "ui/quorvane/chatlog/PeerContentGuard.h"

#include "platform/web/UrlSchemes.h"
#include "ui/common/ServiceHosts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace chatlog {

namespace {

// The guard script, from the program's resources, read once.
const QString& guardScript() {
    static const QString script = [] {
        QFile file(QStringLiteral(":/chatlog/PeerContentGuard.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return script;
}

// A host as the configuration gives it ("host" or "host:port"), when it can stand in a
// content policy as it is.
bool isPlainHost(const QString& host) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    return plain.match(host).hasMatch();
}

} // namespace

QString peerContentPolicy(bool bundleScripts) {
    const QString bundle = QString::fromLatin1(web::kBundleScheme) + u':';
    QStringList pictures{QStringLiteral("data:"), bundle};
    for (const QString& host : {ui::ServiceHosts::webHost(), ui::ServiceHosts::mediaHost()}) {
        if (isPlainHost(host)) {
            pictures << QStringLiteral("http://") + host << QStringLiteral("https://") + host;
        }
    }
    // Everything that default-src covers is named as well, for an engine that reads one of
    // them without the fallback; "webrtc" is for engines that know it.
    return QStringLiteral("default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval'%1; "
                          "style-src 'unsafe-inline' %2; img-src %3; connect-src 'none'; "
                          "font-src 'none'; media-src 'none'; object-src 'none'; "
                          "frame-src 'none'; child-src 'none'; worker-src 'none'; "
                          "manifest-src 'none'; base-uri 'none'; form-action 'none'; "
                          "webrtc 'block'")
        .arg(bundleScripts ? u' ' + bundle : QString(), bundle, pictures.join(u' '));
}

QString peerContentGuardHead(bool bundleScripts) {
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
           peerContentPolicy(bundleScripts) + QStringLiteral("\"><script>") + guardScript() +
           QStringLiteral("</script>");
}

} // namespace chatlog
