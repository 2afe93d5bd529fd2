// How long the whole program takes from being started to its first painted window, against a
// bare Qt Widgets program with the same OpenGL share context and web engine that paints one
// window. Both run as processes on a private Xvfb display that the benchmark starts (or with
// the offscreen platform when Xvfb is missing), each in turn, several times over; each run
// counts from the process's start to the "first paint" line it prints (the program prints
// it when QUORVANE_EXIT_AFTER_FIRST_PAINT is set). The program gets a fresh configuration
// folder each time, as on a first start.

#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using qvbench::median;

const int kSamples = qvbench::FullOrQuick(15, 1);

// Runs the command with the extra environment until it prints "first paint"; the seconds that
// took, or none when it never did. The process is waited for after the clock stops.
std::optional<double> secondsToFirstPaint(const std::vector<std::string>& command,
                                          const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string said;
    std::optional<double> seconds;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        said.append(buffer, static_cast<std::size_t>(got));
        if (said.find("first paint\n") != std::string::npos) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return seconds;
}

// A private X server for the runs; stopped with the benchmark.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> arguments = {"Xvfb", "-displayfd",  fd,          "-screen",
                                              "0",    "1280x800x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ != 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when Xvfb did not start.
    [[nodiscard]] const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

std::string freshFolder() {
    char pattern[] = "/tmp/qv-bench-startup-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}

void removeFolder(const std::string& folder) {
    if (folder.rfind("/tmp/qv-bench-startup-", 0) == 0) {
        const std::string command = "rm -rf '" + folder + "'";
        (void)std::system(command.c_str());
    }
}

} // namespace

int main() {
    const Xvfb xvfb;
    std::vector<std::string> environment = {"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox",
                                            "QUORVANE_EXIT_AFTER_FIRST_PAINT=1"};
    if (!xvfb.display().empty()) {
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("DISPLAY=" + xvfb.display());
        std::printf("on Xvfb display %s\n", xvfb.display().c_str());
    } else {
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        std::printf("Xvfb did not start: offscreen platform\n");
    }

    std::vector<double> program;
    std::vector<double> bare;
    std::vector<double> ratios;
    const auto runProgram = [&] {
        const std::string folder = freshFolder();
        const std::optional<double> seconds =
            secondsToFirstPaint({QV_PROGRAM_PATH, "--config-dir", folder}, environment);
        removeFolder(folder);
        return seconds;
    };
    const auto runBare = [&] { return secondsToFirstPaint({QV_BARE_WINDOW_PATH}, environment); };
    // The first run of each warms the disk cache and is not counted. The two take turns going
    // first, and each pair's ratio counts: the two runs of a pair share the machine's state of
    // the moment, which on a shared virtual machine wanders more than the programs differ.
    for (int sample = -1; sample < kSamples; ++sample) {
        std::optional<double> programSeconds;
        std::optional<double> bareSeconds;
        if (sample % 2 == 0) {
            programSeconds = runProgram();
            bareSeconds = runBare();
        } else {
            bareSeconds = runBare();
            programSeconds = runProgram();
        }
        if (!programSeconds || !bareSeconds) {
            std::fprintf(stderr, "startup: %s never painted a window\n",
                         programSeconds ? "the bare window" : "the program");
            return 1;
        }
        if (sample >= 0) {
            program.push_back(*programSeconds);
            bare.push_back(*bareSeconds);
            if (*programSeconds > 0) {
                ratios.push_back(*bareSeconds / *programSeconds);
            }
        }
    }
    const double programMedian = median(program);
    const double bareMedian = median(bare);
    std::printf("program to first paint:     %8.1f ms (median of %d)\n", programMedian * 1e3,
                kSamples);
    std::printf("bare window to first paint: %8.1f ms\n", bareMedian * 1e3);
    std::printf("ratio startup = %.2f (goal >= 0.67)   [median of the pairs' ratios]\n",
                median(ratios));
    return 0;
}
