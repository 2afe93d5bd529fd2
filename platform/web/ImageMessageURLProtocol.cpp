/*
 * Loads the picture whose web address is packed inside an image address, by way of the fetcher.
 * Starting a load unpacks and checks the address, then sends the request and keeps its ticket; the
 * reply ends the load with a picture or an error. Stopping or destroying the load gives up an open
 * ticket, because the completion holds a bare pointer to this object.
 */
#include "platform/web/ImageMessageURLProtocol.h"

namespace web {

VXImageMessageURLProtocol::VXImageMessageURLProtocol(QUrl url, URLLoadingClient& client,
                                                     ImageMessageFetcher& fetcher)
    : VXURLProtocol(std::move(url), client), fetcher_(fetcher) {}

VXImageMessageURLProtocol::~VXImageMessageURLProtocol() {
    clearRequestDelegate();
}

QString VXImageMessageURLProtocol::requestedAddress(const QUrl& url) {
    // The encoded address is the path: as a host name no URL parser would keep it.
    if (!url.isValid() || !url.host().isEmpty()) {
        return {};
    }
    // The path is taken still encoded and decoded exactly once, so the inner address keeps its own
    // escapes: "%2520" becomes "%20", not a space.
    const QString address = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    const QUrl parsed(address, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty()) {
        return {};
    }
    return address;
}

int VXImageMessageURLProtocol::errorCodeForResult(int code) {
    switch (code) {
    case 13:
        return 403;
    case 2:
        return 404;
    default:
        return 999;
    }
}

void VXImageMessageURLProtocol::startLoadingOnMainThread() {
    const QString address = requestedAddress(url());
    if (address.isEmpty()) {
        failedWithError(404, {{QStringLiteral("URL"), url().toString()}});
        return;
    }
    requestedURL_ = QUrl(address);
    const auto thumb = queryStringValueForKey(QStringLiteral("thumb"));
    // A word reads as the number 0, hence the separate tests for "yes" and "true"; any other
    // nonzero number counts as yes.
    thumbnail_ =
        thumb && (thumb->toInt() != 0 || thumb->compare(u"yes", Qt::CaseInsensitive) == 0 ||
                  thumb->compare(u"true", Qt::CaseInsensitive) == 0);
    ticket_ = fetcher_.fetch(address, thumbnail_, [this](int code, const QByteArray& data) {
        // The ticket is spent once the reply is here, so a later stop does not hand it back.
        ticket_ = 0;
        imageMessageResponse(code, data);
    });
}

void VXImageMessageURLProtocol::imageMessageResponse(int code, const QByteArray& data) {
    if (code == 0) {
        success(QByteArrayLiteral("image/jpeg"), data);
        return;
    }
    failedWithError(errorCodeForResult(code), {{QStringLiteral("QuorvaneErrorCode"), code},
                                               {QStringLiteral("URL"), requestedURL_.toString()}});
}

void VXImageMessageURLProtocol::clearRequestDelegate() {
    if (ticket_ != 0) {
        fetcher_.clearCompletion(ticket_);
        ticket_ = 0;
    }
}

} // namespace web
