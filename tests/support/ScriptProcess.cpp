/*
 * Starts a child process with pipes on its standard input and output and talks to it in lines.
 * send writes to one pipe, readLine gathers from the other through pending_, and command joins the
 * two. pid_ stays positive until the child has been waited for; kill and waitFor then set it to
 * -1, because the system may give the old number to another process.
 */
#include "tests/support/ScriptProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

ScriptProcess::ScriptProcess(const char* python, const char* script) {
    const char* argv[] = {"python3", script, nullptr};
    start(python, const_cast<char* const*>(argv));
}

ScriptProcess::ScriptProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    start(argv[0], argv.data());
}

void ScriptProcess::start(const char* program, char* const argv[]) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec: no other child started later holds this one's pipes open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    // A program that cannot be run still gives a pid here: the child ends with code 127, seen as
    // wait status 32512 (127 * 256).
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
        ::execvp(program, argv);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed in the parent by now; with out[1] still open here, readLine
    // would not meet the end of output when the child ends.
    toChild_ = in[1];
    fromChild_ = out[0];
}

ScriptProcess::~ScriptProcess() {
    if (toChild_ >= 0) {
        ::close(toChild_); // the server stops at the end of its input
    }
    if (pid_ > 0) {
        int status = 0;
        // 200 rounds of 25 ms give the child about 5 seconds to end by itself before SIGKILL.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(25'000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (fromChild_ >= 0) {
        ::close(fromChild_);
    }
}

void ScriptProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

// Gives the raw wait status: exit code 1 comes back as 256, death by SIGKILL as 9. A limit of zero
// kills at once without looking.
int ScriptProcess::waitFor(std::chrono::milliseconds limit) {
    if (pid_ <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        ::usleep(10'000);
    }
    kill();
    return -1;
}

int ScriptProcess::signalAndWait(int signal, std::chrono::milliseconds limit) {
    // Needed before the call below: kill(2) with -1 would reach every process the caller may
    // signal.
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, signal);
    return waitFor(limit);
}

int ScriptProcess::closeAndWait(std::chrono::milliseconds limit) {
    if (toChild_ >= 0) {
        ::close(toChild_);
        toChild_ = -1;
    }
    return waitFor(limit);
}

bool ScriptProcess::send(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(toChild_, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Takes the next line as the reply, so replies to earlier sends must have been read first.
std::string ScriptProcess::command(std::string_view line) {
    if (!send(line)) {
        return "ERR no reply";
    }
    std::string reply = readLine(std::chrono::seconds(30));
    return reply.empty() ? "ERR no reply" : reply;
}

// Bytes past the first line feed wait in pending_: if one read brings two and a half lines, the
// next call returns the second without reading, and the half waits for its rest.
std::string ScriptProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked before poll, which would take a negative timeout as no limit at all.
        if (left.count() <= 0 || fromChild_ < 0) {
            return {};
        }
        pollfd readable{fromChild_, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fromChild_, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return {};
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace qvtest
