#pragma once

#include "platform/web/VXURLProtocol.h"

#include <QString>

namespace web {

// The address of one of our page files, pictures or scripts in the program's resources:
// "quorvane-bundle://app/" and the path ("chatlog/ChatLogView.html" for ":/chatlog/...").
[[nodiscard]] QString bundleURL(const QString& path);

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
