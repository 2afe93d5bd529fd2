// A client process for the history test: signs in to the test chat server on loopback as the
// given user, with its settings and conversation history in the given folder, and stores
// every message it receives, as the program does. It reports on standard output:
//   "SIGNED IN"   once the session is up,
//   "GOT <n>"     after every 20th complete message received,
//   "UNWRITTEN <n>" whenever the count of messages waiting to be written to the history changes.
// Commands on standard input, one a line, each answered "OK":
//   "LIMIT <bytes>" a full disk: writes to files at or past that offset fail from now on,
//   "LIMIT WAL"     the same at the history's write-ahead log's present size, so that its next
//                   commit fails while smaller files (the list of messages kept for the next
//                   start) are still written,
//   "HOLD"          a reader keeps the history's oldest state from now on, so that the log
//                   only grows (it is never started over from its beginning),
//   "UNLIMIT"       room again.
// It runs until it is killed or its standard input closes; SIGTERM and SIGINT end it as
// the closing of its input does.
//
// Arguments: <port> <folder> <user> <password>

#include "core/api/ApiVariables.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "platform/foundation/TerminationSignals.h"
#include "session/ClientSession.h"
#include "tests/e2e/ClientOfTheServer.h"
#include "tests/support/FileSizeLimit.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <port> <folder> <user> <password>\n", argv[0]);
        return 2;
    }
    const std::string port = argv[1];
    const std::string folder = argv[2];
    QCoreApplication application(argc, argv);

    session::ClientSession session(connectiontest::clientInFolder(
        folder, {session::CorePart::ConversationStore, session::CorePart::ProtocolClient}));
    session.makeDataStore();

    connectiontest::pointClientAt(port, argv[3], argv[4]);
    // The session's server list reads the setting when the start makes it.
    if (ServerList::HasInstance()) {
        ServerList::Instance()->Reload();
    }

    long received = 0;
    auto complete = api::ScopedSubscription::Event("messages.new.complete", [&received] {
        if (++received % 20 == 0) {
            std::printf("GOT %ld\n", received);
            std::fflush(stdout);
        }
    });
    bool signedIn = false;
    auto state = api::ScopedSubscription::Variable("connection.state", [&signedIn] {
        if (!signedIn && VexilonClient::GetConnectionState() == 100) {
            signedIn = true;
            std::printf("SIGNED IN\n");
            std::fflush(stdout);
        }
    });

    auto unwritten = api::ScopedSubscription::Variable(UnwrittenMessages::kCountVariable, [] {
        std::printf("UNWRITTEN %lld\n", static_cast<long long>(api::VX_GetVariableInt64(
                                            UnwrittenMessages::kCountVariable)));
        std::fflush(stdout);
    });

    std::unique_ptr<qvtest::FileSizeLimit> limit;
    sqlite3* reader = nullptr;
    const std::string history = folder + "/conversations.db3";
    const auto run = [&limit, &reader, &history](const std::string& line) {
        if (line == "LIMIT WAL") {
            struct stat log {};
            if (::stat((history + "-wal").c_str(), &log) != 0) {
                std::printf("ERR no write-ahead log\n");
            } else {
                limit = std::make_unique<qvtest::FileSizeLimit>(
                    static_cast<std::uint64_t>(log.st_size));
                std::printf(limit->applied() ? "OK %lld\n" : "ERR setrlimit\n",
                            static_cast<long long>(log.st_size));
            }
        } else if (line.rfind("LIMIT ", 0) == 0) {
            limit = std::make_unique<qvtest::FileSizeLimit>(
                std::strtoull(line.c_str() + 6, nullptr, 10));
            std::printf(limit->applied() ? "OK\n" : "ERR setrlimit\n");
        } else if (line == "HOLD") {
            const bool held = reader == nullptr &&
                              sqlite3_open_v2(history.c_str(), &reader, SQLITE_OPEN_READONLY,
                                              nullptr) == SQLITE_OK &&
                              sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM conversations;",
                                           nullptr, nullptr, nullptr) == SQLITE_OK;
            std::printf(held ? "OK\n" : "ERR %s\n", sqlite3_errmsg(reader));
        } else if (line == "UNLIMIT") {
            limit.reset();
            std::printf("OK\n");
        } else {
            std::printf("ERR unknown command\n");
        }
        std::fflush(stdout);
    };

    // Standard input closing is the orderly way to stop.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&input, &pending, &run] {
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(bytes, static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            run(line);
        }
    });

    // As the program does: the desktop's SIGTERM quits in order.
    const platform::TerminationSignals termination([](int) { QCoreApplication::quit(); });

    session.start();
    const int status = QCoreApplication::exec();
    complete.reset();
    state.reset();
    unwritten.reset();
    sqlite3_close_v2(reader);
    session.stop();
    return status;
}
