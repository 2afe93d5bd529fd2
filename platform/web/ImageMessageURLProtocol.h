#pragma once

#include "platform/web/VXURLProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace web {

// Fetches the picture of an image message over the chat connection ("GET IMAGE"). The
// program binds it to the protocol client's image queue; tests put a fake in its place.
class ImageMessageFetcher {
public:
    // code 0 and the picture's bytes, or the provider's failure code.
    using Completion = std::function<void(int code, const QByteArray& data)>;

    virtual ~ImageMessageFetcher() = default;
    // Sends the request and returns a ticket for clearCompletion.
    virtual std::uint64_t fetch(const QString& url, bool thumbnail, Completion completion) = 0;
    // The request's reply, when it comes, reaches nobody; the request is not withdrawn.
    virtual void clearCompletion(std::uint64_t ticket) = 0;

protected:
    ImageMessageFetcher() = default;
    ImageMessageFetcher(const ImageMessageFetcher&) = default;
    ImageMessageFetcher& operator=(const ImageMessageFetcher&) = default;
};

// Serves "quorvane-image" addresses: "quorvane-image:" + the picture's web address,
// percent-encoded, + "?thumb=" 0 or 1. The picture comes over the chat connection. An
// address that does not name an http or https address with a host fails at once, and nothing
// is sent.
class VXImageMessageURLProtocol final : public VXURLProtocol {
public:
    VXImageMessageURLProtocol(QUrl url, URLLoadingClient& client, ImageMessageFetcher& fetcher);
    ~VXImageMessageURLProtocol() override;

    [[nodiscard]] static QString supportedScheme() { return QStringLiteral("quorvane-image"); }
    [[nodiscard]] static bool canInitWithRequest(const QUrl& url) {
        return VXURLProtocol::canInitWithRequest(supportedScheme(), url);
    }
    // The picture's web address inside an address of the scheme; empty when there is none.
    [[nodiscard]] static QString requestedAddress(const QUrl& url);
    // The load's error code for a provider's failure code: 403 for 13, 404 for 2, else 999.
    [[nodiscard]] static int errorCodeForResult(int code);

    void startLoadingOnMainThread() override;
    void stopLoading() override { clearRequestDelegate(); }

    void imageMessageResponse(int code, const QByteArray& data);
    void clearRequestDelegate();

    [[nodiscard]] const QUrl& requestedURL() const { return requestedURL_; }
    [[nodiscard]] bool thumbnail() const { return thumbnail_; }

private:
    ImageMessageFetcher& fetcher_;
    std::uint64_t ticket_ = 0;
    QUrl requestedURL_;
    bool thumbnail_ = false;
};

} // namespace web
