#include "ui/quorvane/chatlog/PeerContentGuard.h"

#include "platform/web/UrlSchemes.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

#include <QFile>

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

} // namespace

QString peerContentPolicy(bool bundleScripts) {
    const QString bundle = QString::fromLatin1(web::kBundleScheme) + u':';
    // Everything that default-src covers is named as well, for an engine that reads one of
    // them without the fallback; "webrtc" is for engines that know it.
    return QStringLiteral("default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval'%1; "
                          "style-src 'unsafe-inline' %2; img-src %3; connect-src 'none'; "
                          "font-src 'none'; media-src 'none'; object-src 'none'; "
                          "frame-src 'none'; child-src 'none'; worker-src 'none'; "
                          "manifest-src 'none'; base-uri 'none'; form-action 'none'; "
                          "webrtc 'block'")
        .arg(bundleScripts ? u' ' + bundle : QString(), bundle, peercontent::pictureSources());
}

QString peerContentGuardHead(bool bundleScripts) {
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
           peerContentPolicy(bundleScripts) + QStringLiteral("\"><script>") + guardScript() +
           QStringLiteral("</script>");
}

} // namespace chatlog
