#include "ui/quorvane/chatlog/ChatLogSchemes.h"

#include "core/client/MediaRequestQueue.h"
#include "core/client/VexilonClient.h"
#include "platform/web/BundleScheme.h"
#include "platform/web/ImageMessageURLProtocol.h"
#include "ui/quorvane/chatlog/FetchedThumbnails.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include <map>
#include <memory>

namespace chatlog {

namespace {

// The completion with a fetched thumbnail noted first, for the thumbnail cache.
web::ImageMessageFetcher::Completion notingThumbnail(const QString& url, bool thumbnail,
                                                     web::ImageMessageFetcher::Completion done) {
    return [url, thumbnail, done = std::move(done)](int code, const QByteArray& data) {
        if (code == 0 && thumbnail) {
            FetchedThumbnails::remember(url, data);
        }
        done(code, data);
    };
}

// A "GET IMAGE" request on the protocol client's image queue: the address as the body,
// "Thumb" "T" for a thumbnail; the reply's body is the picture.
class ImageFetchRequest final : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    using Done = std::function<void(int code, const QByteArray& data)>;

    ImageFetchRequest(const QString& address, bool thumbnail, Done done) : done_(std::move(done)) {
        packet.command = "GET IMAGE";
        if (thumbnail) {
            packet.SetHeader("Thumb", "T");
        }
        packet.body = address.toStdString();
    }

    void clear() { done_ = nullptr; }

    void OnURL(fwk::VexilonPacket& reply) override {
        finish(0, QByteArray(reply.body.data(), static_cast<qsizetype>(reply.body.size())));
    }
    void OnFailed(int code) override { finish(code == 0 ? 999 : code, {}); }

private:
    void finish(int code, const QByteArray& data) {
        Done done = std::move(done_);
        done_ = nullptr;
        if (done) {
            done(code, data);
        }
    }

    Done done_;
};

// Fetches over the chat connection and notes the thumbnails it brings.
class ClientImageFetcher final : public web::ImageMessageFetcher {
public:
    std::uint64_t fetch(const QString& url, bool thumbnail, Completion completion) override {
        const std::uint64_t ticket = ++lastTicket_;
        auto* request = new ImageFetchRequest(
            url, thumbnail,
            [this, ticket, done = notingThumbnail(url, thumbnail, std::move(completion))](
                int code, const QByteArray& data) {
                requests_.erase(ticket);
                done(code, data);
            });
        const MediaRequestQueue::Handle handle(request);
        requests_.emplace(ticket, Entry{handle, request});
        if (!VexilonClient::HasInstance()) {
            request->OnFailed(MediaRequestQueue::kNotConnected);
            return ticket;
        }
        MediaRequestQueue::EnqueueShared(VexilonClient::Instance()->ImageRequests(), handle);
        return ticket;
    }

    void clearCompletion(std::uint64_t ticket) override {
        const auto found = requests_.find(ticket);
        if (found != requests_.end()) {
            found->second.request->clear();
            requests_.erase(found);
        }
    }

private:
    std::uint64_t lastTicket_ = 0;
    struct Entry {
        MediaRequestQueue::Handle handle;
        ImageFetchRequest* request = nullptr;
    };
    std::map<std::uint64_t, Entry> requests_;
};

web::ImageMessageFetcher*& override() {
    static web::ImageMessageFetcher* fetcher = nullptr;
    return fetcher;
}

// The fetcher the image scheme uses: the test's when one is set, else the connection's.
class SwitchingFetcher final : public web::ImageMessageFetcher {
public:
    explicit SwitchingFetcher(web::ImageMessageFetcher& client) : client_(client) {}

    std::uint64_t fetch(const QString& url, bool thumbnail, Completion completion) override {
        if (override() != nullptr) {
            // A test's fetcher: its thumbnails are noted as the connection's are.
            return override()->fetch(url, thumbnail,
                                     notingThumbnail(url, thumbnail, std::move(completion))) |
                   kOverrideBit;
        }
        return client_.fetch(url, thumbnail, std::move(completion));
    }
    void clearCompletion(std::uint64_t ticket) override {
        if ((ticket & kOverrideBit) != 0) {
            if (override() != nullptr) {
                override()->clearCompletion(ticket & ~kOverrideBit);
            }
            return;
        }
        client_.clearCompletion(ticket);
    }

private:
    static constexpr std::uint64_t kOverrideBit = 1ULL << 63;
    web::ImageMessageFetcher& client_;
};

} // namespace

web::ImageMessageFetcher& connectionImageFetcher() {
    static ClientImageFetcher fetcher;
    return fetcher;
}

QWebEngineProfile* chatLogProfile() {
    static SwitchingFetcher fetcher(connectionImageFetcher());
    // Off the record: the log's pictures and pages stay in memory, and programs running side
    // by side (tests) share no profile folder.
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        web::installSchemeHandlers(*made, &fetcher);
        return made;
    }();
    return profile;
}

void setImageMessageFetcher(web::ImageMessageFetcher* fetcher) {
    override() = fetcher;
}

} // namespace chatlog
