#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace media {

// What a GET on the shared download cache brought back.
struct CachedWebReply {
    // The exchange took place (whatever the status); false when it failed.
    bool ok = false;
    // The failure's code (1 connection failure, 2 timed out) and its description.
    int errorCode = 0;
    QString errorText;
    QByteArray body;
    bool fromCache = false;
};

// GET requests whose answers the shared download cache keeps for a while, and the removal of
// a cached answer. The tray takes this interface so that tests can answer the requests.
class CachedWebGet {
public:
    // 0 is never a ticket.
    using Ticket = std::uint64_t;
    using Completion = std::function<void(const CachedWebReply&)>;

    virtual ~CachedWebGet() = default;

    // `done` runs once, later, on the main thread, unless the request is cancelled first.
    virtual Ticket get(const QUrl& url, double secondsToCache, Completion done) = 0;
    // After this the request's completion never runs; unknown tickets are ignored.
    virtual void cancel(Ticket ticket) = 0;
    virtual void removeCachedResponse(const QUrl& url) = 0;

protected:
    CachedWebGet() = default;
    CachedWebGet(const CachedWebGet&) = default;
    CachedWebGet& operator=(const CachedWebGet&) = default;
};

// The program's: requests of the HTTP library on its shared download cache.
class HttpCachedWebGet final : public CachedWebGet {
public:
    HttpCachedWebGet();
    ~HttpCachedWebGet() override;
    HttpCachedWebGet(const HttpCachedWebGet&) = delete;
    HttpCachedWebGet& operator=(const HttpCachedWebGet&) = delete;

    Ticket get(const QUrl& url, double secondsToCache, Completion done) override;
    void cancel(Ticket ticket) override;
    void removeCachedResponse(const QUrl& url) override;

private:
    struct Requests;
    std::shared_ptr<Requests> requests_;
};

} // namespace media
