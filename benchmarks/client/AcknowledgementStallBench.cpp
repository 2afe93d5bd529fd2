// The windows during a burst on a slow disk: the test chat server floods the client with
// 10,000 messages while every sync of the history takes 200 ms (a VFS in front of the
// system's that sleeps in each sync). The client stores each message and acknowledges them as
// it goes; the history's syncs for those acknowledgements must not hold up the main thread.
// Measured: the main thread's longest time inside the history's files in one turn of the
// event loop while the burst is received and acknowledged (every write, commit and sync it
// makes there), beside the longest turn as a whole; and how often the history's log was copied
// into the file (a checkpoint, each a copy and a sync of the file) and restarted, per
// acknowledgement, and how many messages the history could not take at once.
// Prints "ratio acknowledgement_stall = 16 ms / that stall (goal >= 1.0)" and
// "ratio acknowledgement_turn = 50 ms / the longest turn (goal >= 1.0)".

#include "benchmarks/client/ClientBenchSetup.h"
#include "benchmarks/common/Quick.h"
#include "core/api/ApiVariables.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/Acknowledgement.h"
#include "core/client/VexilonClient.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/SqlitePassThrough.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "session/ClientSession.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/ClientOfTheServer.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A VFS that sleeps in every sync and times the main thread's calls.
struct SlowDisk {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    std::chrono::milliseconds delay{200};
    std::thread::id main = std::this_thread::get_id();
    std::atomic<long> syncs{0};
    std::atomic<long> mainSyncs{0};
    std::atomic<std::int64_t> longestMainCallNs{0};
    // The main thread's time inside the history's file calls, since the last look.
    std::atomic<std::int64_t> mainFileNs{0};
};
SlowDisk disk;

struct File {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
using PassThrough = sql::PassThroughFile<File>;

// Times a call made on the main thread.
template <typename Call>
int timed(Call call) {
    if (std::this_thread::get_id() != disk.main) {
        return call();
    }
    const auto start = Clock::now();
    const int result = call();
    const std::int64_t took =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    disk.mainFileNs += took;
    std::int64_t longest = disk.longestMainCallNs.load();
    while (took > longest && !disk.longestMainCallNs.compare_exchange_weak(longest, took)) {
    }
    return result;
}

int xRead(sqlite3_file* f, void* into, int amount, sqlite3_int64 offset) {
    return timed([&] { return PassThrough::xRead(f, into, amount, offset); });
}
int xWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset) {
    return timed([&] { return PassThrough::xWrite(f, from, amount, offset); });
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return timed([&] { return PassThrough::xTruncate(f, size); });
}
int xSync(sqlite3_file* f, int flags) {
    return timed([&] {
        ++disk.syncs;
        if (std::this_thread::get_id() == disk.main) {
            ++disk.mainSyncs;
        }
        std::this_thread::sleep_for(disk.delay);
        return PassThrough::xSync(f, flags);
    });
}

const sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods methods = PassThrough::Methods();
    methods.xRead = xRead;
    methods.xWrite = xWrite;
    methods.xTruncate = xTruncate;
    methods.xSync = xSync;
    return methods;
}();

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<File*>(file);
    ours->base.pMethods = nullptr;
    const int result = disk.real->xOpen(disk.real, name, ours->real(), flags, outFlags);
    if (result == SQLITE_OK && ours->real()->pMethods != nullptr) {
        ours->base.pMethods = &kMethods;
    }
    (void)vfs;
    return result;
}

void installSlowDisk(std::chrono::milliseconds delay) {
    disk.delay = delay;
    disk.real = sqlite3_vfs_find(nullptr);
    disk.vfs = *disk.real;
    disk.vfs.zName = "qv-slow-disk";
    disk.vfs.szOsFile = static_cast<int>(sizeof(File)) + disk.real->szOsFile;
    disk.vfs.xOpen = xOpen;
    disk.vfs.pNext = nullptr;
    sqlite3_vfs_register(&disk.vfs, 1);
}

constexpr const char* kProgram = "acknowledgement stall bench";

std::string ok(const std::string& reply) {
    return qvbench::ServerOk(kProgram, reply);
}

// The server's count of packets sent in alice's session and the count she acknowledged.
std::pair<long, long> sessionCounts(connectiontest::ChatServerProcess& server) {
    std::istringstream words(ok(server.command("SESSION alice")));
    std::string connection;
    long sent = -1;
    long acked = -2;
    words >> connection >> sent >> acked;
    return {sent, acked};
}

} // namespace

int main(int argc, char** argv) {
    const int messages = qvbench::FullOrQuick(10000, 1500);
    const auto delay = std::chrono::milliseconds(200);
    constexpr double kGoalMs = 16.0;
    constexpr double kTurnGoalMs = 50.0;
    installSlowDisk(delay);
    QCoreApplication application(argc, argv);

    const std::string folder = qvbench::TemporaryFolder(kProgram, "qv-stall-XXXXXX");

    int status = 0;
    {
        session::ClientSession clientSession(connectiontest::clientInFolder(
            folder, {session::CorePart::ConversationStore, session::CorePart::ProtocolClient}));
        clientSession.makeDataStore();
        connectiontest::ChatServerProcess server;
        if (!server.started()) {
            qvbench::SetupFailed(kProgram, "the test chat server did not start");
        }
        qvbench::AddAliceAndBob(kProgram, server);
        // No "P" answers: once the client has acknowledged everything, the counts meet.
        ok(server.command("PINGS off"));
        int completed = 0;
        auto complete =
            api::ScopedSubscription::Event("messages.new.complete", [&completed] { ++completed; });
        connectiontest::pointClientAt(std::to_string(server.port()), "alice", "secret");
        clientSession.start();

        const auto limit = Clock::now() + std::chrono::seconds(qvbench::FullOrQuick(300, 120));
        while (VexilonClient::GetConnectionState() != 100 && Clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (VexilonClient::GetConnectionState() != 100) {
            qvbench::SetupFailed(kProgram, "the client did not sign in");
        }
        // Settled after the sign-in: what counts starts with the burst.
        disk.longestMainCallNs = 0;
        disk.mainSyncs = 0;
        disk.syncs = 0;
        long acknowledgements = 0;
        Acknowledgement::SetObserver([&acknowledgements](std::uint32_t) { ++acknowledgements; });
        const long copiesBefore = ConversationDatabase::Instance()->LogCopies();
        const long restartsBefore = ConversationDatabase::Instance()->LogRestarts();
        std::int64_t mostUnwritten = 0;

        ok(server.command("FLOOD bob alice " + std::to_string(messages) + " 100"));
        std::int64_t longestTurnNs = 0;
        std::int64_t longestTurnFileNs = 0;
        const auto start = Clock::now();
        bool done = false;
        auto nextLook = Clock::now();
        while (!done && Clock::now() < limit) {
            const auto turn = Clock::now();
            disk.mainFileNs = 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestTurnFileNs = std::max<std::int64_t>(longestTurnFileNs, disk.mainFileNs.load());
            mostUnwritten = std::max(mostUnwritten,
                                     api::VX_GetVariableInt64(UnwrittenMessages::kCountVariable));
            longestTurnNs = std::max<std::int64_t>(
                longestTurnNs,
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - turn).count());
            if (completed >= messages && Clock::now() >= nextLook) {
                // Every packet the server sent is acknowledged (the last ping comes 5 s after
                // the last message).
                const auto [sent, acked] = sessionCounts(server);
                done = sent == acked;
                nextLook = Clock::now() + std::chrono::milliseconds(200);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!done) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "acknowledgement stall bench: set-up failed: %d of %d received, not "
                         "all acknowledged\n",
                         completed, messages);
            status = 1;
        } else {
            const double turnMs = static_cast<double>(longestTurnNs) / 1e6;
            const double stallMs = static_cast<double>(longestTurnFileNs) / 1e6;
            const double diskMs = static_cast<double>(disk.longestMainCallNs.load()) / 1e6;
            std::printf("%d messages received, stored and acknowledged in %.1f s with %lld ms per "
                        "sync (%ld syncs, %ld of them on the main thread)\n",
                        messages, seconds, static_cast<long long>(delay.count()), disk.syncs.load(),
                        disk.mainSyncs.load());
            // The stall that the history's writes and syncs cause: the main thread's time
            // inside the history's files in one turn of the event loop. The whole turn, which
            // also handles the packets of a receive, is told beside it.
            std::printf("ratio acknowledgement_stall = %.1f (goal >= 1.0)   longest main-thread "
                        "stall in the history's files %.2f ms in one turn (goal %.0f ms), "
                        "longest single call %.2f ms, longest event-loop turn %.1f ms\n",
                        stallMs > 0 ? kGoalMs / stallMs : 0.0, stallMs, kGoalMs, diskMs, turnMs);
            const long copies = ConversationDatabase::Instance()->LogCopies() - copiesBefore;
            const long restarts = ConversationDatabase::Instance()->LogRestarts() - restartsBefore;
            std::printf("%ld acknowledgements, %ld copies of the log into the file (%.3f per "
                        "acknowledgement), %ld restarts of the log; at most %lld messages waited "
                        "for the history\n",
                        acknowledgements, copies,
                        acknowledgements > 0
                            ? static_cast<double>(copies) / static_cast<double>(acknowledgements)
                            : 0.0,
                        restarts, static_cast<long long>(mostUnwritten));
            // No turn of the loop handles more of a burst than keeps the windows responsive.
            std::printf("ratio acknowledgement_turn = %.2f (goal >= 1.0)   longest event-loop "
                        "turn %.1f ms (goal %.0f ms)\n",
                        turnMs > 0 ? kTurnGoalMs / turnMs : 0.0, turnMs, kTurnGoalMs);
        }
        Acknowledgement::SetObserver({});
        complete.reset();
        clientSession.stop();
    }
    return status;
}
