/*
 * Finds the desktop's proxies for a URL through Qt and keeps each answer for a few seconds, keyed
 * by server. A call looks in the map under the mutex, lets the mutex go while it asks Qt, and
 * takes it again to keep the answer.
 */
#include "support/webrequests/WRProxySettings.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

#include <chrono>
#include <map>
#include <mutex>

namespace webrequests {
namespace {

// Asking the desktop's settings costs more than a whole request on a fast network, and they
// seldom change: an answer is kept this long for its server.
constexpr auto kAnswerLifetime = std::chrono::seconds(5);

struct Answer {
    std::chrono::steady_clock::time_point asked;
    std::vector<WRProxyEntry> proxies;
};

std::mutex answersMutex;
std::map<std::string, Answer>& answers() {
    static std::map<std::string, Answer> kept;
    return kept;
}

std::vector<WRProxyEntry> ask(const QUrl& url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    std::vector<WRProxyEntry> entries;
    for (const QNetworkProxy& proxy : proxies) {
        WRProxyEntry entry;
        switch (proxy.type()) {
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            entry.type = "HTTP";
            break;
        case QNetworkProxy::Socks5Proxy:
            entry.type = "SOCKS";
            break;
        // Any type other than HTTP and SOCKS5, including Qt's "no proxy", becomes DIRECT, with the
        // host left empty and the port not set from Qt.
        default:
            entry.type = "DIRECT";
            break;
        }
        if (entry.type != "DIRECT") {
            entry.host = proxy.hostName().toStdString();
            entry.port = proxy.port();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::optional<std::vector<WRProxyEntry>> WRSystemProxies::proxiesForURL(const QUrl& url) {
    const std::string server = url.scheme().toLower().toStdString() + "://" +
                               url.host().toLower().toStdString() + ":" +
                               std::to_string(url.port());
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(answersMutex);
        const auto found = answers().find(server);
        // The steady clock keeps a change of the system time from stretching or cutting an
        // answer's life.
        if (found != answers().end() && now - found->second.asked < kAnswerLifetime) {
            return found->second.proxies;
        }
    }
    // The mutex is free during this slow call, so other servers' lookups go on. Two threads that
    // miss together both ask, and the later one's answer stays.
    std::vector<WRProxyEntry> proxies = ask(url);
    const std::lock_guard lock(answersMutex);
    // This bounds the map: once it holds 257 answers the next store drops them all, fresh ones
    // too, and starts over with one.
    if (answers().size() > 256) {
        answers().clear();
    }
    // The age counts from before the question was asked, so the time Qt took is part of the five
    // seconds.
    answers()[server] = Answer{now, proxies};
    return proxies;
}

void WRSystemProxies::forgetAnswers() {
    const std::lock_guard lock(answersMutex);
    answers().clear();
}

} // namespace webrequests
