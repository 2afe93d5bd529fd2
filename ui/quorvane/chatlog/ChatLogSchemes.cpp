#include "ui/quorvane/chatlog/ChatLogSchemes.h"

#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "platform/web/BundleScheme.h"
#include "platform/web/ImageMessageURLProtocol.h"
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/FetchedThumbnails.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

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

// Fetches over the chat connection ("Connection/GetImage") and notes the thumbnails it
// brings. A cleared ticket's late reply finds no completion and is dropped.
class ClientImageFetcher final : public web::ImageMessageFetcher {
public:
    std::uint64_t fetch(const QString& url, bool thumbnail, Completion completion) override {
        const std::uint64_t ticket = ++lastTicket_;
        pending_.emplace(ticket, notingThumbnail(url, thumbnail, std::move(completion)));
        const std::string address = url.toStdString();
        api::ImageRequest request;
        request.address = address.c_str();
        request.thumbnail = thumbnail;
        request.callback = &ClientImageFetcher::completed;
        request.context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(ticket));
        // Without the client there is no command: not connected, as the queue would say.
        if (!api::exists<api::commands::GetImage>() ||
            api::call<api::commands::GetImage>(request) == 0) {
            finish(ticket, kNotConnected, {});
        }
        return ticket;
    }

    void clearCompletion(std::uint64_t ticket) override { pending_.erase(ticket); }

private:
    static constexpr int kNotConnected = 100;

    static void completed(void* context, int code, const char* data, std::uint64_t length);

    void finish(std::uint64_t ticket, int code, const QByteArray& data) {
        const auto found = pending_.find(ticket);
        if (found == pending_.end()) {
            return;
        }
        Completion done = std::move(found->second);
        pending_.erase(found);
        if (done) {
            done(code, data);
        }
    }

    std::uint64_t lastTicket_ = 0;
    std::map<std::uint64_t, Completion> pending_;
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

ClientImageFetcher& clientImageFetcher() {
    static ClientImageFetcher fetcher;
    return fetcher;
}

void ClientImageFetcher::completed(void* context, int code, const char* data,
                                   std::uint64_t length) {
    const auto ticket = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    QByteArray bytes;
    if (code == 0 && data != nullptr) {
        bytes = QByteArray(data, static_cast<qsizetype>(length));
    }
    clientImageFetcher().finish(ticket, code, bytes);
}

} // namespace

web::ImageMessageFetcher& connectionImageFetcher() {
    return clientImageFetcher();
}

QWebEngineProfile* chatLogProfile() {
    static SwitchingFetcher fetcher(connectionImageFetcher());
    // Off the record: the log's pictures and pages stay in memory, and programs running side
    // by side (tests) share no profile folder.
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        web::installSchemeHandlers(*made, &fetcher);
        // The log page's content policy names the hosts its pictures may come from as they
        // are configured when the page loads.
        web::setBundlePageFill(QStringLiteral("chatlog-picture-hosts"), [] {
            return peercontent::hostSources(ChatLogRequestFilter::pictureHosts());
        });
        return made;
    }();
    return profile;
}

void setImageMessageFetcher(web::ImageMessageFetcher* fetcher) {
    override() = fetcher;
}

} // namespace chatlog
