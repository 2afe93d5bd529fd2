#pragma once

#include "platform/web/VXURLProtocol.h"

#include <QString>

#include <functional>

namespace web {

// The address of one of our page files, pictures or scripts in the program's resources:
// "quorvane-bundle://app/" and the path ("chatlog/ChatLogView.html" for ":/chatlog/...").
[[nodiscard]] QString bundleURL(const QString& path);

// Text of a page that only the program knows when the page is served (the hosts a content
// policy names, which are configuration): in a page (".html") served from the bundle, each
// "{{name}}" whose name has a fill is replaced by what the fill makes then; a name without one
// stays as written. A fill's text goes into the page as it is: it must be markup-safe. An empty
// function removes the fill. Main thread only.
void setBundlePageFill(const QString& name, std::function<QString()> fill);

// Serves our resources under "quorvane-bundle://app/": the folders that pages may load
// (pages, pictures, the web channel's script) and nothing else.
class BundleURLProtocol final : public VXURLProtocol {
public:
    using VXURLProtocol::VXURLProtocol;

    // The resource path of an address, or an empty text when the address names nothing the
    // pages may load.
    [[nodiscard]] static QString resourcePath(const QUrl& url);

    void startLoadingOnMainThread() override;
};

// Installs the bundle, memory, statistics and (when a fetcher is given) image schemes in the
// profile.
class ImageMessageFetcher;
void installSchemeHandlers(QWebEngineProfile& profile, ImageMessageFetcher* fetcher);

} // namespace web
