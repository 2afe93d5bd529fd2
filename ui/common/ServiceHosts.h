#pragma once

#include <QString>

namespace ui::ServiceHosts {

// The service's hosts, which are configuration: set at build time (QV_WEB_HOST and the
// QV_*_HOST definitions) with defaults for development.

// The web site, where the web API is: the override when one is set, else the built-in host.
[[nodiscard]] QString webHost();
// "host:port" in place of the built-in web host (the demo's web API, for one); empty goes
// back to the built-in host. Main thread only.
void setWebHostOverride(const QString& hostAndPort);
// The media host: pictures of the service (the map marker, loading animations).
[[nodiscard]] QString mediaHost();
// The map web site that location links point at.
[[nodiscard]] QString mapWebHost();
// The static-map image service ("host" or "host:port"): the override when one is set, else
// the built-in host.
[[nodiscard]] QString staticMapHost();
// "host:port" in place of the built-in static-map host (the demo's picture server, for one);
// empty goes back to the built-in host. Main thread only.
void setStaticMapHostOverride(const QString& hostAndPort);
// The map tile server ("host" or "host:port"): the override when one is set, else the
// built-in host, which is none unless the build names one (QV_TILE_HOST). Maps show tiles only
// where there is a tile server.
[[nodiscard]] QString tileHost();
void setTileHostOverride(const QString& hostAndPort);
// The own domains whose pictures come over the chat connection: the short-link domain, the
// web domain and the test file server.
[[nodiscard]] QString shortLinkDomain();
[[nodiscard]] QString webDomain();
[[nodiscard]] QString testFileServerHost();
// The map marker picture: "http://" + media host + its path.
[[nodiscard]] QString mapMarkerIconURL();

} // namespace ui::ServiceHosts
