// A 100 MiB download and a run of 1000 small keep-alive requests, each through the HTTP
// request library (asynchronous requests on its request thread, callbacks on the main
// thread) and through a bare libcurl easy handle, against the loopback test server. The two
// run in turn, several times over, so that a change in the machine's speed touches both
// alike; each ratio compares the median samples (the bare handle's time over ours, so above
// 1 means ours is faster). The server is Python, so both figures include its share.

#include "benchmarks/common/Ratios.h"
#include "platform/dispatch/MainQueue.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "support/webrequests/tests/e2e/HttpServerProcess.h"
#include "tests/support/PumpableMainQueue.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using webrequests::WRHTTPRequest;

constexpr std::size_t kDownloadBytes = 100 * 1024 * 1024;
constexpr int kSmallRequests = 1000;
constexpr int kSamples = 5;

// The main thread of this program: it runs the tasks that the request thread posts.
qvtest::PumpableMainQueue* mainQueue = nullptr;
webrequeststest::HttpServerProcess* server = nullptr;

struct Done : webrequests::WRRequestFinishedDelegate, webrequests::WRRequestFailedDelegate {
    void requestFinished(WRHTTPRequest&) override { finished = true; }
    void requestFailed(WRHTTPRequest& request) override {
        finished = true;
        failed = true;
        error = request.error() ? request.error()->description : "failed";
    }
    bool finished = false;
    bool failed = false;
    std::string error;
};

// One request through the library, to its end; the body's size, or none on failure.
std::optional<std::size_t> fetch(const std::string& url, std::string* error) {
    Done done;
    auto request = WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(url)));
    request->setAllowCompressedResponse(false);
    request->setDelegate(&done);
    request->startAsynchronous();
    // The limit only keeps a broken run from hanging.
    if (!mainQueue->pumpUntil([&] { return done.finished; }, std::chrono::hours(1))) {
        *error = "no answer";
        return std::nullopt;
    }
    if (done.failed) {
        *error = done.error;
        return std::nullopt;
    }
    // The count of bytes read, not a copy of the body.
    return static_cast<std::size_t>(request->totalBytesRead());
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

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
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        std::string body;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kDownloadBytes) {
            state.SkipWithError("download failed");
            break;
        }
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadBytes));
}

void smallOurs(benchmark::State& state) {
    const std::string url = server->url("/r?body=small");
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            std::string error;
            if (fetch(url, &error) != 5U) {
                state.SkipWithError(("request failed: " + error).c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

void smallCurl(benchmark::State& state) {
    const std::string url = server->url("/r?body=small");
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            std::string body;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(easy) != CURLE_OK || body != "small") {
                state.SkipWithError("request failed");
                curl_easy_cleanup(easy);
                return;
            }
        }
    }
    curl_easy_cleanup(easy);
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
    if (!ours || !theirs || *ours <= 0) {
        std::printf("ratio %s = not measured\n", label);
        return;
    }
    std::printf("ratio %s = %.2f (goal >= 0.9)   [median %.1f ms against %.1f ms]\n", label,
                *theirs / *ours, *ours * 1e3, *theirs * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    qvtest::PumpableMainQueue queue;
    platform::bindMainQueue(&queue);
    mainQueue = &queue;
    webrequeststest::HttpServerProcess process;
    if (!process.started()) {
        std::fprintf(stderr, "the HTTP test server did not start\n");
        return 1;
    }
    server = &process;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    using Function = void (*)(benchmark::State&);
    const struct {
        const char* task;
        Function ours;
        Function theirs;
    } tasks[] = {{"download", downloadOurs, downloadCurl}, {"small", smallOurs, smallCurl}};
    for (const auto& task : tasks) {
        for (int sample = 0; sample < kSamples; ++sample) {
            benchmark::RegisterBenchmark(sampleName(task.task, "http", sample).c_str(), task.ours)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.3);
            benchmark::RegisterBenchmark(sampleName(task.task, "curl", sample).c_str(), task.theirs)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.3);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter(qvbench::RatioReporter::Key::FunctionName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSpeed of the library over a bare easy handle (its median time / ours)\n");
    printRatio(reporter, "download", "http_download_vs_curl");
    printRatio(reporter, "small", "http_small_vs_curl");
    platform::bindMainQueue(nullptr);
    return 0;
}
