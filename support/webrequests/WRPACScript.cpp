// Running a proxy auto-configuration script in the helper process (quorvane-pac): the script
// and the URL go to its standard input, its answer comes back on its standard output, and
// the process is ended when it runs past the time limit. The helper limits its own memory.

#include "support/webrequests/WRProxySettings.h"

#include "support/webrequests/WRHTTPUtilities.h"
#include "support/webrequests/pac/WRPACEngine.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. spawnHelper() passes it on, so the helper starts
// with the whole environment of this process.
extern char** environ;

namespace webrequests {
namespace {

using Clock = std::chrono::steady_clock;

// An answer names a few proxies; anything longer is no answer.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
// What the helper is given beyond the script's own time limit to start and to answer.
constexpr auto kStartAllowance = std::chrono::seconds(3);

// The exit codes of the helper (see pac/PACHelperMain.cpp).
constexpr int kExitAnswer = 0;
// Any other code but kExitAnswer means no answer, or a time-out when the script's time was already
// used up.
constexpr int kExitOutOfMemory = 4;

// Owns one file descriptor and closes it on whichever return path is taken; -1 stands for none. It
// can't be copied, since two owners would close the same number twice.
class Descriptor final {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Forgets the number after closing it: the system may give it to another file, which a second
    // reset() or the destructor would then close.
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// The time left as a poll() timeout: 0 once the deadline has passed, and at most 1000, which keeps
// it within an int. With 2500 ms left, waitFor() polls for 1000, 1000 and then about 500 ms.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// Waits for one event on the descriptor until the deadline; false when it passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    // The clock is asked before each poll, so a poll that ends early, by its cap or by a signal,
    // just goes round again.
    while (Clock::now() < deadline) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, millisecondsUntil(deadline));
        // Also true when the other end hung up or the socket has an error; the caller learns which
        // from its own send() or recv().
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true; // the read or write that follows tells the error
        }
    }
    return false;
}

// Collects the child: its wait status, or none when it had to be killed at the deadline.
std::optional<int> reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    // waitpid() has no time limit, so the child is asked for every 5 ms without blocking. A caller
    // that passes the present moment as the deadline skips this loop and has the child killed at
    // once.
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        // There is no such child to collect, so there is nothing to kill either.
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        ::poll(nullptr, 0, 5);
    }
    ::kill(pid, SIGKILL);
    // SIGKILL can't be caught, so this blocking wait ends soon. Without it the dead child would
    // stay in the process table as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

// Starts the helper with one socket as both its input and its output; returns its process id, or
// -1 when any step needed to start it fails.
pid_t spawnHelper(const std::string& path, int channel) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // The channel was opened close-on-exec; the copies made by dup2 lack that flag and so survive
    // into the helper.
    posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel, STDOUT_FILENO);
    // Nothing of the program's but the channel and its error output reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A signal mask and ignored signals are inherited through exec. The helper starts with nothing
    // blocked and default handling, whatever the calling thread had set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // argv wants writable characters, which path can't give, hence the copy.
    std::string program = path;
    char* const argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself and leaves errno alone; pid has a meaning only
    // when it returns 0.
    const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? pid : -1;
}

// ASCII letters only, so the keywords compare the same under every locale.
std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// NoAnswer shares the default text, but proxiesForURL() logs no line for it.
const char* describe(WRPACScript::Failure failure) {
    switch (failure) {
    case WRPACScript::Failure::TimedOut:
        return "it ran past its time limit";
    case WRPACScript::Failure::OutOfMemory:
        return "it wanted more than its memory limit, or its process died";
    case WRPACScript::Failure::NoHelper:
        return "the helper program quorvane-pac could not be started";
    default:
        return "it gave no answer";
    }
}

} // namespace

// Takes the items in the script's order of preference and skips those it can't use instead of
// failing: "PROXY a:8080; FOO b:1; DIRECT" gives an HTTP entry for a, port 8080, and a direct one.
// The list may come out empty.
std::vector<WRProxyEntry> WRPACScript::parseResult(std::string_view result) {
    std::vector<WRProxyEntry> entries;
    while (!result.empty()) {
        const std::size_t end = result.find(';');
        const std::string_view item = wrTrim(result.substr(0, end));
        // Cut before the item is looked at, so each "continue" below moves on to the next item.
        // Without a further ";" this was the last one.
        result = end == std::string_view::npos ? std::string_view() : result.substr(end + 1);
        if (item.empty()) {
            continue;
        }
        const std::size_t space = item.find_first_of(" \t");
        const std::string kind = toUpper(item.substr(0, space));
        WRProxyEntry entry;
        if (kind == "DIRECT") {
            entry.type = "DIRECT";
            entries.push_back(entry);
            continue;
        }
        // A keyword other than DIRECT is of no use without an address.
        if (space == std::string_view::npos) {
            continue;
        }
        if (kind == "PROXY" || kind == "HTTP" || kind == "HTTPS") {
            entry.type = "HTTP";
        } else if (kind == "SOCKS" || kind == "SOCKS4" || kind == "SOCKS5") {
            entry.type = "SOCKS";
        } else {
            continue;
        }
        const std::string_view address = wrTrim(item.substr(space));
        // The last colon parts host and port, since an IPv6 address has colons of its own:
        // "[::1]:3128" splits into "[::1]" and "3128", and the brackets are then taken off to
        // leave "::1".
        const std::size_t colon = address.rfind(':');
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        entry.host = std::string(address.substr(0, colon));
        if (entry.host.size() > 2 && entry.host.front() == '[' && entry.host.back() == ']') {
            entry.host = entry.host.substr(1, entry.host.size() - 2);
        }
        // stoi throws both for text that doesn't start with a number and for a number too large
        // for an int; either drops only this item.
        try {
            entry.port = std::stoi(std::string(address.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        if (entry.port <= 0 || entry.port > 65535) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The first candidate this user may execute wins, so a helper beside the program goes before the
// paths fixed at build time.
std::string WRPACScript::helperPath() {
    std::vector<std::string> candidates;
    // Qt knows the program's folder only once an application object exists; without one, only the
    // paths fixed at build time are tried.
    if (QCoreApplication::instance() != nullptr) {
        // Beside the program, or in the libexec folder of the prefix it is installed under.
        const std::string folder = QCoreApplication::applicationDirPath().toStdString();
        candidates.push_back(folder + "/quorvane-pac");
        candidates.push_back(folder + "/../libexec/quorvane/quorvane-pac");
    }
#ifdef QV_PAC_HELPER_INSTALL_PATH
    candidates.emplace_back(QV_PAC_HELPER_INSTALL_PATH);
#endif
#ifdef QV_PAC_HELPER_BUILD_PATH
    candidates.emplace_back(QV_PAC_HELPER_BUILD_PATH);
#endif
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Blocks the calling thread until the helper has answered, failed or been killed at the deadline.
// It sends all the input first, then reads to the end of the stream, then judges the exit status
// before it trusts the answer.
std::optional<std::vector<WRProxyEntry>>
WRPACScript::proxiesForURL(const std::string& script, const QUrl& url, Failure* failure) {
    const auto fail = [failure](Failure why) -> std::optional<std::vector<WRProxyEntry>> {
        if (failure != nullptr) {
            *failure = why;
        }
        if (why != Failure::NoAnswer) {
            // The request goes on without a proxy: say why, for whoever wonders.
            qWarning("The proxy auto-configuration script was stopped: %s; connecting directly",
                     describe(why));
        }
        return std::nullopt;
    };
    // Clears what an earlier call may have left in the caller's variable.
    if (failure != nullptr) {
        *failure = Failure::None;
    }
    const std::string helper = helperPath();
    if (helper.empty()) {
        return fail(Failure::NoHelper);
    }
    int channel[2] = {-1, -1};
    // A stream socket pair carries both directions over one descriptor per side. Close-on-exec
    // keeps other programs started meanwhile from inheriting an end and holding the channel open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        return fail(Failure::NoHelper);
    }
    Descriptor mine(channel[0]);
    Descriptor theirs(channel[1]);
    // Taken before the spawn, so a slow start counts against the allowance.
    const Clock::time_point started = Clock::now();
    const pid_t pid = spawnHelper(helper, theirs.get());
    // The helper has its own copies now. If this one stayed open, recv() below would never see the
    // end of the stream when the helper exits.
    theirs.reset();
    if (pid < 0) {
        return fail(Failure::NoHelper);
    }
    const Clock::time_point deadline =
        started + std::chrono::seconds(WRPACEngine::kTimeLimitSeconds) + kStartAllowance;
    ::fcntl(mine.get(), F_SETFL, ::fcntl(mine.get(), F_GETFL) | O_NONBLOCK);

    // The URL on the first line, then the script.
    const std::string input = url.toString(QUrl::FullyEncoded).toStdString() + "\n" + script;
    std::size_t written = 0;
    bool broken = false;
    while (written < input.size() && !broken) {
        if (!waitFor(mine.get(), POLLOUT, deadline)) {
            reap(pid, Clock::now());
            return fail(Failure::TimedOut);
        }
        // send() may take only part of the input, hence the running offset. MSG_NOSIGNAL turns a
        // helper that has gone into an error here instead of a SIGPIPE that could end the program.
        const ssize_t sent = ::send(mine.get(), input.data() + written, input.size() - written,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            broken = true; // the helper went away; its status tells why
        }
    }
    ::shutdown(mine.get(), SHUT_WR);

    std::string answer;
    // After a failed send there is no point in reading; the exit status decides what is reported.
    bool ended = broken;
    while (!ended) {
        if (!waitFor(mine.get(), POLLIN, deadline)) {
            reap(pid, Clock::now());
            return fail(Failure::TimedOut);
        }
        char buffer[4096];
        const ssize_t got = ::recv(mine.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
            // Checked after each piece, so the answer can pass the limit by less than one buffer
            // before the helper is killed.
            if (answer.size() > kMaxAnswerBytes) {
                reap(pid, Clock::now());
                return fail(Failure::NoAnswer);
            }
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Zero bytes mean that the helper closed its end; a lasting error ends the reading as
            // well, and the exit status tells the rest.
            ended = true;
        }
    }
    // The end of the output comes a little before the exit itself, so the helper gets what is left
    // of the same deadline.
    const std::optional<int> status = reap(pid, deadline);
    if (!status) {
        return fail(Failure::TimedOut);
    }
    // A process that goes past a memory limit may be killed before it can report it, so death by a
    // signal counts as running out of memory.
    if (WIFSIGNALED(*status) || (WIFEXITED(*status) && WEXITSTATUS(*status) == kExitOutOfMemory)) {
        return fail(Failure::OutOfMemory);
    }
    // A failed exit is judged by the clock: once the script's own limit has passed it is a
    // time-out, before that it is no answer.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != kExitAnswer || answer.empty()) {
        const bool overran =
            Clock::now() - started >= std::chrono::seconds(WRPACEngine::kTimeLimitSeconds);
        return fail(overran ? Failure::TimedOut : Failure::NoAnswer);
    }
    // Text without a usable item still counts as an answer: the caller gets an empty list, not
    // nullopt.
    return parseResult(answer);
}

} // namespace webrequests
