#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWebEngineProfile;

namespace web {

// Where one load of one of our schemes reports its outcome: the web engine's request job,
// or a test.
class URLLoadingClient {
public:
    virtual ~URLLoadingClient() = default;
    // The whole body with its MIME type; cacheable says whether the engine may keep it.
    virtual void didLoad(const QByteArray& mimeType, const QByteArray& data, bool cacheable) = 0;
    // The load failed with an HTTP-like code (403, 404, 999...) and what is known about it.
    virtual void didFail(int code, const QVariantMap& userInfo) = 0;

protected:
    URLLoadingClient() = default;
    URLLoadingClient(const URLLoadingClient&) = default;
    URLLoadingClient& operator=(const URLLoadingClient&) = default;
};

// One load of one of our schemes, started once and stopped once (the engine stops it when it
// no longer wants the answer). Subclasses serve one scheme. Main thread only.
class VXURLProtocol {
public:
    VXURLProtocol(QUrl url, URLLoadingClient& client);
    virtual ~VXURLProtocol() = default;
    VXURLProtocol(const VXURLProtocol&) = delete;
    VXURLProtocol& operator=(const VXURLProtocol&) = delete;

    // Whether a protocol of the scheme serves the address: its scheme, ignoring case. An
    // empty scheme serves nothing.
    [[nodiscard]] static bool canInitWithRequest(const QString& supportedScheme, const QUrl& url);

    void startLoading() { startLoadingOnMainThread(); }
    virtual void startLoadingOnMainThread() {}
    virtual void stopLoading() {}

    // The first value of the key in the address's query (pairs split at "&" or ";", key and
    // value at "=", percent escapes decoded as UTF-8); nothing when the key is absent.
    [[nodiscard]] std::optional<QString> queryStringValueForKey(const QString& key) const;

    [[nodiscard]] const QUrl& url() const { return url_; }

protected:
    // Hands the body to the client, cacheable.
    void success(const QByteArray& mimeType, const QByteArray& data);
    void failedWithError(int code, const QVariantMap& userInfo = {});
    [[nodiscard]] URLLoadingClient& client() const { return client_; }

private:
    QUrl url_;
    URLLoadingClient& client_;
};

// Makes the protocol object of one load.
using ProtocolFactory =
    std::function<std::unique_ptr<VXURLProtocol>(const QUrl& url, URLLoadingClient& client)>;

// Serves the scheme in the profile with protocol objects of the factory: one per request,
// stopped when the engine lets the request go. The handler lives as long as the profile.
void installProtocol(QWebEngineProfile& profile, const QByteArray& scheme, ProtocolFactory factory);

} // namespace web
