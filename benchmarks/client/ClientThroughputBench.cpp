// The protocol client against the test chat server on loopback, on the program's own layers
// (the Qt event loop as main queue and timers, the socket library, the conversation history
// in SQLite): how many chat messages per second it sends and gets acknowledged, and how many
// it receives complete and stores into "conversations.db3". The server is Python, so both
// figures include its share; they are end-to-end rates, not the client's alone. Beside the
// sending, in alternating rounds, a floor that sends the same messages over a bare socket and
// only counts the replies shows how much of the rate is the round trips and the server.
//
// Arguments: [--messages=N] (default 2000 each way, 50 in a quick run) [--length=N] (payload
// bytes, default 100); others (those scripts/bench passes to every program) are ignored. A
// set-up that fails (the server, either sign-in, a request the server refuses) ends the program
// with status 1 and a line that says what failed.

#include "benchmarks/client/ClientBenchSetup.h"
#include "benchmarks/client/SocketFloor.h"
#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/VexilonClient.h"
#include "session/ClientSession.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/ClientOfTheServer.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qvbench::median;

using Clock = std::chrono::steady_clock;

// Runs the event loop until done() holds; false when the limit passed first.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::string ok(const std::string& reply) {
    return qvbench::ServerOk("client bench", reply);
}

// What the server refused of the client's and the floor's packets since the last look, one
// line each; empty when it refused nothing.
std::string refusals(connectiontest::ChatServerProcess& server) {
    return connectiontest::ChatServerProcess::unescape(ok(server.command("REFUSED")));
}

// Ends the program for a set-up that failed, with the server's refusals, which tell why.
[[noreturn]] void failed(connectiontest::ChatServerProcess& server, const std::string& what) {
    const std::string refused = refusals(server);
    qvbench::SetupFailed("client bench", refused.empty() ? what : what + "; " + refused);
}

int argument(int argc, char** argv, std::string_view name, int fallback) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view given(argv[i]);
        if (given.substr(0, name.size()) == name) {
            return std::atoi(argv[i] + name.size());
        }
    }
    return fallback;
}

// Rounds of sending, the client's and the floor's in turn.
const int kRounds = qvbench::FullOrQuick(5, 1);

void report(const char* what, int messages, double seconds) {
    std::printf("%-32s %6d messages in %7.3f s: %9.0f messages/s\n", what, messages, seconds,
                seconds > 0 ? messages / seconds : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    const int messages = argument(argc, argv, "--messages=", qvbench::FullOrQuick(2000, 50));
    const int length = argument(argc, argv, "--length=", 100);
    if (messages <= 0 || length <= 0 || length > 1 << 20) {
        std::fprintf(stderr, "client bench: --messages and --length must be positive\n");
        return 2;
    }

    QCoreApplication application(argc, argv);

    const std::string folder = qvbench::TemporaryFolder("client bench", "qv-client-XXXXXX");

    int status = 0;
    {
        // The program's own binding (the Qt event loop as main queue and timers), with its files
        // in the temporary folder and no loggers; the core parts that carry messages.
        session::ClientSession session(connectiontest::clientInFolder(
            folder, {session::CorePart::ConversationStore, session::CorePart::ProtocolClient,
                     session::CorePart::OutgoingMessageQueue}));
        session.makeDataStore();
        connectiontest::ChatServerProcess server;
        if (!server.started()) {
            qvbench::SetupFailed("client bench", "the test chat server did not start");
        }
        qvbench::AddAliceAndBob("client bench", server);
        // The floor's account answers its challenge in plain text.
        ok(server.command("ACCOUNT carol secret id=2003 nick=Carol enc=0"));
        ok(server.command("CONTACT carol bob"));
        int completed = 0;
        auto complete =
            api::ScopedSubscription::Event("messages.new.complete", [&completed] { ++completed; });

        connectiontest::pointClientAt(std::to_string(server.port()), "alice", "secret");
        session.start();
        OutgoingMessageQueue* const queue = OutgoingMessageQueue::Instance();
        // Signing in on loopback takes milliseconds: a quick run need not wait long to fail.
        const auto limit = std::chrono::seconds(qvbench::FullOrQuick(120, 30));
        std::vector<Q::Message*> sent;
        if (!runUntil([] { return VexilonClient::GetConnectionState() == 100; }, limit)) {
            failed(server, "the client did not sign in (connection state " +
                               std::to_string(VexilonClient::GetConnectionState()) + " after " +
                               std::to_string(limit.count()) + " s)");
        }
        std::printf("protocol client through the test chat server (loopback), "
                    "%d-byte messages\n",
                    length);
        // Out: queued at once as a user typing fast would, done when every block is
        // acknowledged (the message leaves the queue). Beside it, in alternating rounds,
        // the floor: the same messages over a bare socket, only the round trips.
        Q::Contact* const bob = VexilonClient::Instance()->GetContact(2002, true);
        const auto clientRound = [&]() -> std::optional<Clock::duration> {
            const auto start = Clock::now();
            for (int i = 0; i < messages; ++i) {
                std::string payload = std::to_string(i) + ":";
                payload.resize(static_cast<std::size_t>(length), 'x');
                Q::Message* message = nullptr;
                api::VX_SendMessage(bob, false, "text/plain", payload.data(), payload.size(), true,
                                    &message);
                sent.push_back(message);
            }
            if (!runUntil([&] { return queue->Size() == 0; }, limit)) {
                return std::nullopt;
            }
            return Clock::now() - start;
        };
        qvbench::SocketFloor floor(limit);
        if (!floor.signIn(server.port(), "carol", "secret")) {
            failed(server, "the floor's bare-socket sign-in got no \"SUB PROFILE\"");
        }
        bool acknowledged = true;
        std::vector<double> clientSeconds;
        std::vector<double> floorSeconds;
        for (int round = 0; round < kRounds && acknowledged; ++round) {
            const std::optional<Clock::duration> ours = clientRound();
            const std::optional<Clock::duration> theirs = floor.round(messages, length, 2002);
            acknowledged = ours && theirs;
            if (acknowledged) {
                clientSeconds.push_back(std::chrono::duration<double>(*ours).count());
                floorSeconds.push_back(std::chrono::duration<double>(*theirs).count());
            }
        }

        // In: the server sends them all; done when every one is complete (and so stored:
        // the store writes in the announcement).
        const auto receiveStart = Clock::now();
        ok(server.command("FLOOD bob alice " + std::to_string(messages) + " " +
                          std::to_string(length)));
        const bool received = runUntil([&] { return completed >= messages; }, limit);
        const auto receiveTime = Clock::now() - receiveStart;

        const std::string refused = refusals(server);
        if (!acknowledged || !received || !refused.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "client bench: set-up failed: %zu still queued, floor %s, %d of %d "
                         "received%s%s\n",
                         queue->Size(), acknowledged ? "done" : "failed or behind", completed,
                         messages, refused.empty() ? "" : "; ", refused.c_str());
            status = 1;
        } else {
            const double ours = median(clientSeconds);
            const double theirs = median(floorSeconds);
            report("sent and acknowledged", messages, ours);
            report("socket round trips (floor)", messages, theirs);
            // No goal: the line shows how much of the floor the client reaches.
            std::printf("ratio client_sent_acknowledged_vs_socket_floor = %.2f (goal >= 0.00)"
                        "   median of %d alternating rounds\n",
                        ours > 0 ? theirs / ours : 0.0, kRounds);
            report("received and stored", messages,
                   std::chrono::duration<double>(receiveTime).count());
        }

        complete.reset();
        // The queue keeps its own references until the session takes it down.
        for (Q::Message* message : sent) {
            api::VX_ReleaseMessage(message);
        }
        session.stop();
    }
    return status;
}
