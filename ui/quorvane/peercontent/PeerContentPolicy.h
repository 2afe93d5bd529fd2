#pragma once

#include "support/html/PeerStyle.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// The one description of where content from other people may take pictures from: the cleaner,
// the content policies of the rich-message frames, the log's page and the pack entries, and the
// request filters of the log, the frame measurer and the pack tray all read it here. The engine
// settings of the pages that show such content are the other half (platform/web's
// PeerPageSettings.h). Main thread only: the hosts are configuration that may change.
namespace peercontent {

// The hosts ("host" or "host:port", lower case) whose pictures a peer's content may show: the
// service's web and media hosts, those written so that they can stand in a content policy and
// be compared as they are.
[[nodiscard]] QStringList pictureHosts();

// Of the given hosts, those written plainly ("host" or "host:port"), in lower case.
[[nodiscard]] QStringList plainHosts(const QStringList& hosts);

// The places the cleaner lets a peer's pictures come from: data pictures, the bundle, and the
// picture hosts.
[[nodiscard]] html::PeerContentPlaces picturePlaces();

// Whether the address is an http or https one on one of the hosts, checked as the cleaner checks
// a picture's address (the authority exactly as a host is named, no user info, no other port).
[[nodiscard]] bool isOnHosts(const QUrl& url, const QStringList& hosts);
// The same for the picture hosts.
[[nodiscard]] bool isPeerPictureAddress(const QUrl& url);

// The hosts as content-policy sources, each over http and https, separated by spaces.
[[nodiscard]] QString hostSources(const QStringList& hosts);
// The picture sources of a page that shows a peer's content: data pictures, the bundle and the
// picture hosts.
[[nodiscard]] QString pictureSources();

} // namespace peercontent
