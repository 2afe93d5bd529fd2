#pragma once

#include <QString>

namespace ui::ServiceHosts {

// The service's hosts, which are configuration: set at build time (QV_WEB_HOST and the
// QV_*_HOST definitions) with defaults for development.

// The web site.
[[nodiscard]] QString webHost();
// The media host: pictures of the service (the map marker, loading animations).
[[nodiscard]] QString mediaHost();
// The map web site that location links point at.
[[nodiscard]] QString mapWebHost();
// The static-map image service.
[[nodiscard]] QString staticMapHost();
// The own domains whose pictures come over the chat connection: the short-link domain, the
// web domain and the test file server.
[[nodiscard]] QString shortLinkDomain();
[[nodiscard]] QString webDomain();
[[nodiscard]] QString testFileServerHost();
// The map marker picture: "http://" + media host + its path.
[[nodiscard]] QString mapMarkerIconURL();

} // namespace ui::ServiceHosts
