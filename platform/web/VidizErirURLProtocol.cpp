/*
 * Answers statistics loads by passing them to a fetcher and turning its reply into a JSON body or
 * a failure. The host of the address picks the request, the query gives the id, and send queues it
 * with a completion that leads to vidizErirJSONResponse. While a reply is awaited, waiting_ is
 * true and ticket_ names the request, so that stopping or destroying the load can detach the
 * completion. With no fetcher bound, an offline one answers at once with an error.
 */
#include "platform/web/VidizErirURLProtocol.h"

#include <QLoggingCategory>

#include <cstdlib>

namespace web {

namespace {

Q_LOGGING_CATEGORY(vidizErirLog, "quorvane.web.vidizerir")

constexpr int kBadRequest = 400;
constexpr int kServerError = 500;
constexpr int kUnchanged = 7;
constexpr int kNotConnected = 100;

// Answers as the client would when it is not connected.
class OfflineFetcher final : public VidizErirFetcher {
public:
    std::uint64_t fetch(Action /*action*/, std::int64_t /*id*/, Completion completion) override {
        Reply reply;
        reply.requestError = kNotConnected;
        completion(reply);
        return 0;
    }
    void clearCompletion(std::uint64_t /*ticket*/) override {}
    bool achievementsDisabled() override { return false; }
};

VidizErirFetcher*& boundFetcher() {
    static VidizErirFetcher* fetcher = nullptr;
    return fetcher;
}

const QByteArray& jsonType() {
    static const QByteArray type = QByteArrayLiteral("application/json");
    return type;
}

} // namespace

void setVidizErirFetcher(VidizErirFetcher* fetcher) {
    boundFetcher() = fetcher;
}

// The binding is looked up at each call, so a fetcher set later serves later loads, while a load
// already made keeps the reference it was given.
VidizErirFetcher& vidizErirFetcher() {
    static OfflineFetcher offline;
    VidizErirFetcher* const fetcher = boundFetcher();
    return fetcher != nullptr ? *fetcher : offline;
}

VXVidizErirURLProtocol::VXVidizErirURLProtocol(QUrl url, URLLoadingClient& client,
                                               VidizErirFetcher& fetcher)
    : VXURLProtocol(std::move(url), client), fetcher_(fetcher) {}

VXVidizErirURLProtocol::~VXVidizErirURLProtocol() {
    // The completion holds a bare pointer to this object, so it must be detached before the object
    // goes.
    clearRequestDelegate();
}

void VXVidizErirURLProtocol::startLoadingOnMainThread() {
    const QString action = url().host();
    if (action == u"get_sub_achievements") {
        requestSubscriberAchievements();
    } else if (action == u"get_group_stats") {
        requestGroupStats();
    } else {
        failedWithError(kBadRequest);
    }
}

void VXVidizErirURLProtocol::requestGroupStats() {
    const std::optional<QString> id = queryStringValueForKey(QStringLiteral("group_id"));
    if (!id) {
        failedWithError(kBadRequest);
        return;
    }
    send(VidizErirFetcher::Action::GroupStats, *id);
}

void VXVidizErirURLProtocol::requestSubscriberAchievements() {
    // Checked before the id is read: with achievements off, even an address without "user_id" gets
    // an empty list and not a 400.
    if (fetcher_.achievementsDisabled()) {
        success(jsonType(), QByteArrayLiteral("[]"));
        return;
    }
    const std::optional<QString> id = queryStringValueForKey(QStringLiteral("user_id"));
    if (!id) {
        failedWithError(kBadRequest);
        return;
    }
    send(VidizErirFetcher::Action::SubscriberAchievements, *id);
}

void VXVidizErirURLProtocol::send(VidizErirFetcher::Action action, const QString& id) {
    // The id's leading number, as the C library reads it (0 when there is none).
    const long long number = std::strtoll(id.toUtf8().constData(), nullptr, 10);
    // Must be set before fetch, whose completion may run inside the call. Set afterwards, it would
    // mark an answered load as waiting for good.
    waiting_ = true;
    const std::uint64_t ticket =
        fetcher_.fetch(action, number, [this](const VidizErirFetcher::Reply& reply) {
            // Cleared before the answer is passed on, so that a client that stops the load in
            // response does not clear a spent ticket.
            waiting_ = false;
            ticket_ = 0;
            vidizErirJSONResponse(reply);
        });
    // An offline client answers before fetch returns; its ticket is spent already.
    if (waiting_) {
        ticket_ = ticket;
    }
}

void VXVidizErirURLProtocol::vidizErirJSONResponse(const VidizErirFetcher::Reply& reply) {
    QVariantMap userInfo;
    bool failed = false;
    if (reply.requestError != 0) {
        qCWarning(vidizErirLog, "Request error: %d", reply.requestError);
        userInfo = {{QStringLiteral("code"), reply.requestError}};
        failed = true;
    }
    // Looked at even after a request error; when both codes are bad, the reply's code replaces the
    // request's in the user information.
    if (reply.responseCode != 0 && reply.responseCode != kUnchanged) {
        qCWarning(vidizErirLog, "Response error: %d", reply.responseCode);
        userInfo = {{QStringLiteral("code"), reply.responseCode}};
        failed = true;
    }
    if (failed) {
        // The page side gets 500 whatever went wrong; a reply code of 3, say, travels as "code" 3
        // beside it.
        failedWithError(kServerError, userInfo);
        return;
    }
    // The whole body, whatever length a header names: a chunked reply keeps its first
    // chunk's headers, whose length would cut it.
    success(jsonType(),
            reply.responseCode == kUnchanged ? QByteArray::number(kUnchanged) : reply.body);
}

void VXVidizErirURLProtocol::clearRequestDelegate() {
    // The flag decides, not the ticket, since 0 is also a ticket's resting value. A second call,
    // as when the destructor follows stopLoading, does nothing.
    if (waiting_) {
        waiting_ = false;
        fetcher_.clearCompletion(ticket_);
        ticket_ = 0;
    }
}

} // namespace web
