#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace chatlog {

// What the log's page (and the frame measurer's) may load: our own page, pictures and buffers
// from the program's schemes, and pictures from the service's hosts (the hosts of peers'
// pictures and of the maps). Anything else (files, scripts or documents from the web, pictures
// from any other host, a fragment's scripts fetching addresses) is blocked: a picture that a
// peer names on another host is fetched by the program, when the user asks, never by the page.
class ChatLogRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision on its own, for tests.
    [[nodiscard]] static bool allows(const QUrl& url,
                                     QWebEngineUrlRequestInfo::ResourceType resourceType);

    // The hosts whose pictures the log's page loads itself: those of peers' pictures and the
    // static-map host of shared locations.
    [[nodiscard]] static QStringList pictureHosts();
};

} // namespace chatlog
