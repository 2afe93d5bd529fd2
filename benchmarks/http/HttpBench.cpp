// A 100 MiB download and a run of 1000 small keep-alive requests, each through the HTTP
// request library (asynchronous requests on its request thread, callbacks on the main
// thread) and through bare libcurl's multi interface, against a small HTTP/1.1 server on
// loopback that runs on a thread of this program. Both sides keep the body in memory, in a
// buffer reserved for its announced length. The two run in turn, several times over, so that
// a change in the machine's speed touches both alike; each ratio is the median of the ratios
// of samples run one after the other (the bare handle's time over ours, so above 1 means ours
// is faster).

#include "benchmarks/common/BenchmarkArguments.h"
#include "benchmarks/common/Ratios.h"
#include "platform/dispatch/MainQueue.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "support/webrequests/WRRunLoop.h"
#include "tests/support/PumpableMainQueue.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using webrequests::WRHTTPRequest;

const std::size_t kDownloadBytes = qvbench::FullOrQuick<std::size_t>(100, 1) * 1024 * 1024;
const int kSmallRequests = qvbench::FullOrQuick(1000, 20);
const int kSamples = qvbench::FullOrQuick(9, 1);
constexpr char kSmallBody[] = "small";

// An HTTP/1.1 server on 127.0.0.1 with keep-alive and Content-Length bodies, one thread per
// connection. It answers "/small" with a five-byte body and "/big?size=N" with N bytes. It
// costs both sides the same, so the comparison measures the clients alone.
class LoopbackServer {
public:
    LoopbackServer() : chunk_(1024 * 1024, 'x') {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackServer() {
        stopping_ = true;
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
        }
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        {
            const std::lock_guard lock(mutex_);
            for (const int socket : connections_) {
                ::shutdown(socket, SHUT_RDWR);
            }
        }
        for (std::thread& worker : workers_) {
            worker.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] bool started() const { return port_ != 0; }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            const int socket = ::accept(listener_, nullptr, nullptr);
            if (socket < 0) {
                return;
            }
            const int on = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::lock_guard lock(mutex_);
            connections_.push_back(socket);
            workers_.emplace_back([this, socket] { serve(socket); });
        }
    }

    static bool sendAll(int socket, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    // Requests on one connection, one after another, until the client closes it.
    void serve(int socket) {
        std::string pending;
        char buffer[16 * 1024];
        for (;;) {
            const std::size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            const std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            if (!answer(socket, head)) {
                break;
            }
        }
        ::shutdown(socket, SHUT_RDWR);
    }

    bool answer(int socket, const std::string& head) {
        const std::size_t pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        std::size_t size = 0;
        const bool big = path.rfind("/big?size=", 0) == 0;
        if (big) {
            size = std::stoull(path.substr(std::strlen("/big?size=")));
        } else if (path == "/small") {
            size = std::strlen(kSmallBody);
        } else {
            const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            return sendAll(socket, notFound.data(), notFound.size());
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: " +
                            std::to_string(size) + "\r\n\r\n";
        if (!big) {
            reply += kSmallBody;
            return sendAll(socket, reply.data(), reply.size());
        }
        if (!sendAll(socket, reply.data(), reply.size())) {
            return false;
        }
        while (size > 0) {
            const std::size_t piece = std::min(size, chunk_.size());
            if (!sendAll(socket, chunk_.data(), piece)) {
                return false;
            }
            size -= piece;
        }
        return true;
    }

    const std::string chunk_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
};

// The main thread of this program: it runs the tasks that the request thread posts.
qvtest::PumpableMainQueue* mainQueue = nullptr;
LoopbackServer* server = nullptr;

// One request through the library, to its end, made as the program's own clients make theirs
// (a completion block and a failure block, run on the main thread); the body's size, or none
// on failure. The library keeps the body in memory (reserved for its Content-Length).
std::optional<std::size_t> fetch(const std::string& url, std::string* error) {
    auto request = WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(url)));
    request->setAllowCompressedResponse(false);
    // The download is larger than the default bound on a body kept in memory.
    webrequests::WRResponseLimits limits = request->responseLimits();
    limits.bodyInMemory = 2 * kDownloadBytes;
    request->setResponseLimits(limits);
    bool finished = false;
    bool failed = false;
    request->setCompletionBlock([&finished] { finished = true; });
    request->setFailedBlock([&finished, &failed] { finished = failed = true; });
    request->startAsynchronous();
    // The limit only keeps a broken run from hanging.
    if (!mainQueue->pumpUntil([&] { return finished; }, std::chrono::hours(1))) {
        *error = "no answer";
        return std::nullopt;
    }
    if (failed) {
        *error = request->error() ? request->error()->description : "failed";
        return std::nullopt;
    }
    // The count of bytes read, not a copy of the body.
    return static_cast<std::size_t>(request->totalBytesRead());
}

// Bare libcurl: one multi handle driving one easy handle, which keeps its connection alive
// from one request to the next.
class BareCurl {
public:
    BareCurl() : multi_(curl_multi_init()), easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &BareCurl::onWrite);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    }
    ~BareCurl() {
        curl_easy_cleanup(easy_);
        curl_multi_cleanup(multi_);
    }
    BareCurl(const BareCurl&) = delete;
    BareCurl& operator=(const BareCurl&) = delete;

    // The body, or none on failure; `reserve` is the announced length.
    const std::string* fetch(const std::string& url, std::size_t reserve) {
        body_.clear();
        body_.shrink_to_fit();
        body_.reserve(reserve);
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_multi_add_handle(multi_, easy_);
        int running = 1;
        while (running > 0) {
            if (curl_multi_perform(multi_, &running) != CURLM_OK) {
                break;
            }
            if (running > 0) {
                curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
            }
        }
        CURLcode result = CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
            }
        }
        curl_multi_remove_handle(multi_, easy_);
        return result == CURLE_OK ? &body_ : nullptr;
    }

private:
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<BareCurl*>(self)->body_.append(data, size * count);
        return size * count;
    }

    CURLM* multi_;
    CURL* easy_;
    std::string body_;
};

BareCurl* bare = nullptr;

void downloadOurs(benchmark::State& state) {
    const std::string url = server->url("/big?size=" + std::to_string(kDownloadBytes));
    for (auto _ : state) {
        std::string error;
        const std::optional<std::size_t> size = fetch(url, &error);
        if (size != kDownloadBytes) {
            state.SkipWithError(("download failed: " + error).c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadBytes));
}

void downloadCurl(benchmark::State& state) {
    const std::string url = server->url("/big?size=" + std::to_string(kDownloadBytes));
    for (auto _ : state) {
        const std::string* body = bare->fetch(url, kDownloadBytes);
        if (body == nullptr || body->size() != kDownloadBytes) {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadBytes));
}

void smallOurs(benchmark::State& state) {
    const std::string url = server->url("/small");
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            std::string error;
            if (fetch(url, &error) != std::strlen(kSmallBody)) {
                state.SkipWithError(("request failed: " + error).c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

void smallCurl(benchmark::State& state) {
    const std::string url = server->url("/small");
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            const std::string* body = bare->fetch(url, std::strlen(kSmallBody));
            if (body == nullptr || *body != kSmallBody) {
                state.SkipWithError("request failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

// The two thread hops that every request through the library makes, alone: a task posted to
// the request thread, which posts one back to the main thread. What they cost is the floor
// under the library's time for small requests (bare libcurl makes no hop).
void hopsAlone(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            bool back = false;
            webrequests::WRRequestThread::runLoop().post(
                [&back] { platform::postToMain([&back] { back = true; }); });
            if (!mainQueue->pumpUntil([&] { return back; }, std::chrono::hours(1))) {
                state.SkipWithError("no hop back");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

std::string sampleName(const char* task, const char* who, int sample) {
    return std::string(task) + "/" + who + "/sample:" + std::to_string(sample);
}

std::optional<double> median(const qvbench::RatioReporter& reporter, const char* task,
                             const char* who) {
    std::vector<double> seconds;
    for (int sample = 0; sample < kSamples; ++sample) {
        const std::optional<double> s = reporter.seconds(sampleName(task, who, sample));
        if (!s) {
            return std::nullopt;
        }
        seconds.push_back(*s);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void printRatio(const qvbench::RatioReporter& reporter, const char* task, const char* label) {
    const std::optional<double> ours = median(reporter, task, "http");
    const std::optional<double> theirs = median(reporter, task, "curl");
    const std::optional<double> ratio = reporter.pairedRatio(
        kSamples, [&](int sample) { return sampleName(task, "curl", sample); },
        [&](int sample) { return sampleName(task, "http", sample); });
    if (!ours || !theirs || !ratio) {
        std::printf("ratio %s = not measured\n", label);
        return;
    }
    std::printf("ratio %s = %.2f (goal >= 0.9)   [median %.1f ms against %.1f ms]\n", label, *ratio,
                *ours * 1e3, *theirs * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    qvtest::PumpableMainQueue queue;
    platform::bindMainQueue(&queue);
    mainQueue = &queue;
    LoopbackServer loopback;
    if (!loopback.started()) {
        qvbench::SetupFailed("http bench", "the loopback HTTP server did not start");
    }
    server = &loopback;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    BareCurl bareCurl;
    bare = &bareCurl;

    using Function = void (*)(benchmark::State&);
    const struct {
        const char* task;
        Function ours;
        Function theirs;
    } tasks[] = {{"download", downloadOurs, downloadCurl},
                 {"small", smallOurs, smallCurl},
                 {"hops", hopsAlone, smallCurl}};
    for (const auto& task : tasks) {
        for (int sample = 0; sample < kSamples; ++sample) {
            benchmark::RegisterBenchmark(sampleName(task.task, "http", sample).c_str(), task.ours)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(qvbench::FullOrQuick(0.3, 0.001));
            benchmark::RegisterBenchmark(sampleName(task.task, "curl", sample).c_str(), task.theirs)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(qvbench::FullOrQuick(0.3, 0.001));
        }
    }
    if (!qvbench::InitializeBenchmark(&argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter(qvbench::RatioReporter::Key::FunctionName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSpeed of the library over bare libcurl (its median time / ours)\n");
    printRatio(reporter, "download", "http_download_vs_curl");
    printRatio(reporter, "small", "http_small_vs_curl");
    // Not a goal: how much of the small requests' gap the two hops alone take.
    if (const std::optional<double> hops = median(reporter, "hops", "http")) {
        const std::optional<double> small = median(reporter, "small", "http");
        std::printf(
            "two thread hops alone: %.1f ms per %d (the library's small requests: %.1f ms)\n",
            *hops * 1e3, kSmallRequests, small ? *small * 1e3 : 0.0);
        // The best the small requests' ratio can be while every request makes the two hops:
        // bare libcurl's time with the hops' time added and nothing else.
        if (const std::optional<double> curl = median(reporter, "small", "curl")) {
            std::printf("small requests' ratio with no cost but the hops: %.2f\n",
                        *curl / (*curl + *hops));
        }
    }
    bare = nullptr;
    platform::bindMainQueue(nullptr);
    reporter.exitOnFailures("http bench");
    return 0;
}
