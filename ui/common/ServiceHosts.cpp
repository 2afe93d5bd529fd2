/*
 * Supplies the service's host names from literals fixed at build time, three of which can be
 * replaced while the program runs. Each replacement sits in a static that its getter and setter
 * reach through the same accessor, without a lock. The getter tests it on every call, so a change
 * shows at the next call, but texts already handed out keep the old host.
 */
#include "ui/common/ServiceHosts.h"

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif
#ifndef QV_MEDIA_HOST
// A build that defines this or any of the names below must give a quoted literal, since
// QStringLiteral accepts nothing else.
#define QV_MEDIA_HOST "media.quorvane.example"
#endif
#ifndef QV_MAP_WEB_HOST
#define QV_MAP_WEB_HOST "maps.quorvane.example"
#endif
#ifndef QV_STATIC_MAP_HOST
#define QV_STATIC_MAP_HOST "maps.quorvane.example"
#endif
#ifndef QV_TILE_HOST
#define QV_TILE_HOST ""
#endif
#ifndef QV_SHORT_LINK_DOMAIN
#define QV_SHORT_LINK_DOMAIN "qrvn.example"
#endif
#ifndef QV_WEB_DOMAIN
#define QV_WEB_DOMAIN "quorvane.example"
#endif
#ifndef QV_TEST_FILE_SERVER_HOST
#define QV_TEST_FILE_SERVER_HOST "files-test.quorvane.example"
#endif

namespace ui::ServiceHosts {

namespace {
// The static is built on first use, so the order in which other statics are initialized does not
// matter. It is returned by reference so that the setter can assign to it.
QString& webHostOverride() {
    static QString value;
    return value;
}
QString& staticMapHostOverride() {
    static QString value;
    return value;
}
QString& tileHostOverride() {
    static QString value;
    return value;
}
} // namespace

QString webHost() {
    const QString& given = webHostOverride();
    return given.isEmpty() ? QStringLiteral(QV_WEB_HOST) : given;
}

void setWebHostOverride(const QString& hostAndPort) {
    webHostOverride() = hostAndPort;
}
QString mediaHost() {
    return QStringLiteral(QV_MEDIA_HOST);
}
QString mapWebHost() {
    return QStringLiteral(QV_MAP_WEB_HOST);
}
// An override here leaves mapWebHost() as it was, although the two have the same default.
QString staticMapHost() {
    const QString& given = staticMapHostOverride();
    return given.isEmpty() ? QStringLiteral(QV_STATIC_MAP_HOST) : given;
}
void setStaticMapHostOverride(const QString& hostAndPort) {
    staticMapHostOverride() = hostAndPort;
}
QString tileHost() {
    const QString& given = tileHostOverride();
    return given.isEmpty() ? QStringLiteral(QV_TILE_HOST) : given;
}
void setTileHostOverride(const QString& hostAndPort) {
    tileHostOverride() = hostAndPort;
}
QString shortLinkDomain() {
    return QStringLiteral(QV_SHORT_LINK_DOMAIN);
}
QString webDomain() {
    return QStringLiteral(QV_WEB_DOMAIN);
}
QString testFileServerHost() {
    return QStringLiteral(QV_TEST_FILE_SERVER_HOST);
}

// Follows the media host set at build time; none of the run-time overrides reaches it.
QString mapMarkerIconURL() {
    return QStringLiteral("http://") + mediaHost() +
           QStringLiteral("/client/iphone/_images/_map/map_marker_contact_blue.png");
}

} // namespace ui::ServiceHosts
