#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace media {

// What a message-pack entry's page may load: the page itself, our bundle's files, and
// pictures from the service's own web and media hosts. An entry is the pack author's markup:
// it gets no picture from any other host, directly or through the chat connection's picture
// requests, and nothing else from the web.
class PackEntryRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision on its own, for tests.
    [[nodiscard]] static bool allows(const QUrl& url,
                                     QWebEngineUrlRequestInfo::ResourceType resourceType);
};

} // namespace media
