#pragma once

#include "platform/web/VXURLProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace web {

// Asks the service's statistics service for group statistics and achievements over the chat
// connection ("COMMAND" packets at the back of the web-request queue). The program binds it to
// the protocol client; tests put a fake in its place.
class VidizErirFetcher {
public:
    enum class Action {
        GroupStats,             // "get_group_stats", by group id
        SubscriberAchievements, // "get_sub_achievements", by user id
    };

    struct Reply {
        // The code the request failed with (100: not connected, or the session ended); 0
        // when a reply came.
        int requestError = 0;
        // The reply's "code": 0 a body follows, 7 nothing new, anything else a failure.
        int responseCode = 0;
        // The whole reply body: its chunks joined, inflated.
        QByteArray body;
    };
    using Completion = std::function<void(const Reply& reply)>;

    virtual ~VidizErirFetcher() = default;
    // Queues the request and returns a ticket for clearCompletion. The completion runs once,
    // on the main thread, possibly before fetch returns (offline).
    virtual std::uint64_t fetch(Action action, std::int64_t id, Completion completion) = 0;
    // The request's reply, when it comes, reaches nobody; the request is not withdrawn.
    virtual void clearCompletion(std::uint64_t ticket) = 0;
    // The user switched achievements off ("achievements.disabled" not 0).
    [[nodiscard]] virtual bool achievementsDisabled() = 0;

protected:
    VidizErirFetcher() = default;
    VidizErirFetcher(const VidizErirFetcher&) = default;
    VidizErirFetcher& operator=(const VidizErirFetcher&) = default;
};

// The fetcher that "quorvane-vidizerir" loads use; it must live as long as the process. Null
// (the default) answers every load as if the client were offline.
void setVidizErirFetcher(VidizErirFetcher* fetcher);
[[nodiscard]] VidizErirFetcher& vidizErirFetcher();

// Serves "quorvane-vidizerir" addresses to the group statistics pages: the host names the
// action ("get_group_stats" with the query value "group_id", "get_sub_achievements" with
// "user_id") and the answer is the service's JSON as "application/json". Failures: 400 for
// another host or a missing id; 500 for a failed request or a reply code other than 0 and 7,
// with that code as "code" in the user information.
class VXVidizErirURLProtocol final : public VXURLProtocol {
public:
    VXVidizErirURLProtocol(QUrl url, URLLoadingClient& client, VidizErirFetcher& fetcher);
    ~VXVidizErirURLProtocol() override;

    [[nodiscard]] static QString supportedScheme() { return QStringLiteral("quorvane-vidizerir"); }
    [[nodiscard]] static bool canInitWithRequest(const QUrl& url) {
        return VXURLProtocol::canInitWithRequest(supportedScheme(), url);
    }

    void startLoadingOnMainThread() override;
    void stopLoading() override { clearRequestDelegate(); }

    void vidizErirJSONResponse(const VidizErirFetcher::Reply& reply);
    void clearRequestDelegate();

private:
    void requestGroupStats();
    void requestSubscriberAchievements();
    void send(VidizErirFetcher::Action action, const QString& id);

    VidizErirFetcher& fetcher_;
    std::uint64_t ticket_ = 0;
    // A request is queued and its reply not yet in.
    bool waiting_ = false;
};

} // namespace web
