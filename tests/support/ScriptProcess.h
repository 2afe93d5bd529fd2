#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qvtest {

// One of our Python test servers, or another test program, as a child process driven over its
// standard input and output: one command line in, one reply line out. Closing its input stops
// it.
class ScriptProcess final {
public:
    // `python` is the interpreter's name or path.
    ScriptProcess(const char* python, const char* script);
    // Any program: the first argument is its path, the rest are its arguments.
    explicit ScriptProcess(const std::vector<std::string>& arguments);
    ~ScriptProcess();
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // The next line it writes, without its line feed; empty when none came within the limit.
    std::string readLine(std::chrono::milliseconds limit);
    // The reply line to the command line, or "ERR no reply".
    std::string command(std::string_view line);
    // Writes the line (a line feed is added) and reads nothing; false when it could not.
    bool send(std::string_view line);
    // SIGKILL now: the child gets no chance to commit or flush anything.
    void kill();
    // Sends the signal and waits (up to the limit) for the child to end.
    // Returns its wait status, or -1 when it did not end in time (it is killed then).
    int signalAndWait(int signal, std::chrono::milliseconds limit);
    // Closes its input and waits (up to the limit) for it to end; the wait status as above.
    int closeAndWait(std::chrono::milliseconds limit);

private:
    // argv ends with a null pointer.
    void start(const char* program, char* const argv[]);
    int waitFor(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
};

} // namespace qvtest
