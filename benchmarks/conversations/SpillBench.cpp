// What one more waiting message costs while 1,000 messages of 64 KiB wait for the history (a
// full disk), on the disk (/var/tmp, where a user's home folder would be):
//   - the main thread's share: the row handed to the spill file's worker (a copy of the row
//     and a task queued), against the whole list written anew and synchronised on the main
//     thread, as each change did before;
//   - the worker's share: the record appended and the file synchronised, against the same
//     whole rewrite.
// Each prints "ratio NAME = X (goal >= G)": the old cost over the new one.

#include "benchmarks/common/Timing.h"
#include "core/quorvane/TimeBlob.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "platform/dispatch/SerialQueue.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qvbench::median;

constexpr int kWaiting = 1000;
constexpr std::size_t kRowBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

HistoryRow row(int n) {
    HistoryRow made;
    made.conversation = "ab user 7";
    made.sender = "7";
    made.serverTime = EncodeTimeBlob({1700000000 + n, 0});
    made.localTime = made.serverTime;
    made.type = "text/plain";
    made.data = std::string(kRowBytes, static_cast<char>('a' + n % 26));
    made.unreadAdd = 1;
    return made;
}

void print(const char* name, double before, double now, double goal) {
    std::printf("ratio %s = %.1f (goal >= %.1f)   now %.3f ms, before %.3f ms per message\n", name,
                now > 0 ? before / now : 0, goal, now * 1e3, before * 1e3);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const int samples = quick ? 3 : 9;
    char pattern[] = "/var/tmp/qv-bench-spill-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    std::vector<HistoryRow> rows;
    rows.reserve(kWaiting + 64);
    for (int n = 0; n < kWaiting; ++n) {
        rows.push_back(row(n));
    }
    std::printf("One more waiting message while %d of %zu KiB wait, in %s\n", kWaiting,
                kRowBytes / 1024, folder.c_str());

    // Before: every change wrote the whole list anew, synchronised, on the main thread.
    std::vector<double> rewrite;
    {
        UnwrittenSpill spill({folder + "/rewrite"});
        for (int n = 0; n < samples; ++n) {
            rows.push_back(row(kWaiting + n));
            const Clock::time_point start = Clock::now();
            if (!spill.Save(rows)) {
                std::puts("the rewrite failed");
                return 1;
            }
            rewrite.push_back(seconds(Clock::now() - start));
        }
        rows.resize(kWaiting);
    }

    // Now: the main thread copies the row and queues it; the worker appends and synchronises.
    std::vector<double> handOver;
    std::vector<double> append;
    std::mutex mutex;
    {
        UnwrittenSpill spill({folder + "/append"});
        if (!spill.Save(rows)) {
            std::puts("the first file failed");
            return 1;
        }
        platform::SerialQueue worker("bench-spill");
        for (int n = 0; n < samples; ++n) {
            const HistoryRow next = row(kWaiting + n);
            const Clock::time_point start = Clock::now();
            std::vector<HistoryRow> added{next};
            worker.async([&spill, &append, &mutex, added = std::move(added)] {
                const Clock::time_point begun = Clock::now();
                const bool done = spill.Append(added);
                const std::lock_guard<std::mutex> lock(mutex);
                append.push_back(done ? seconds(Clock::now() - begun) : -1);
            });
            handOver.push_back(seconds(Clock::now() - start));
            // One at a time, as messages that arrive alone.
            worker.sync([] {});
        }
    }
    std::filesystem::remove_all(folder);
    if (std::find(append.begin(), append.end(), -1.0) != append.end()) {
        std::puts("an append failed");
        return 1;
    }
    print("spill_waiting_message_main_thread_disk", median(rewrite), median(handOver), 100);
    print("spill_waiting_message_written_disk", median(rewrite), median(append), 10);
    return 0;
}
