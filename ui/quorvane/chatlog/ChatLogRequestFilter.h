#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace chatlog {

// What the log's page may load: our own page, pictures and buffers from the program's schemes,
// and pictures from the web. Anything else (files, scripts or documents from the web, a
// fragment's scripts fetching addresses) is blocked.
class ChatLogRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision on its own, for tests.
    [[nodiscard]] static bool allows(const QUrl& url,
                                     QWebEngineUrlRequestInfo::ResourceType resourceType);
};

} // namespace chatlog
