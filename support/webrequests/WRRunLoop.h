#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace webrequests {

class WRReadStream;

// What one thread runs to serve requests: tasks posted from any thread, timers, and the HTTP
// transfers of the streams scheduled on it (one transfer engine per loop). The request thread
// runs one for ever; a synchronous request runs its own on the caller's thread.
class WRRunLoop final {
public:
    using TimerId = std::uint64_t;

    WRRunLoop();
    ~WRRunLoop();
    WRRunLoop(const WRRunLoop&) = delete;
    WRRunLoop& operator=(const WRRunLoop&) = delete;

    // The loop that the calling thread is running, or nullptr.
    [[nodiscard]] static WRRunLoop* current();
    [[nodiscard]] bool isCurrent() const { return current() == this; }

    // Runs the task on the loop's thread, after the current turn. From any thread.
    void post(std::function<void()> task);

    // Runs the task on the main thread. From a loop's thread it goes when the loop's current
    // turn is over: by then the turn's handlers have let go of what the task holds, so that
    // an object the task keeps alive (a finished request) dies on the main thread rather
    // than here, where its end would cost another trip there. Tasks keep their order.
    static void postToMain(std::function<void()> task);

    // Calls `fire` after the interval, again and again when it repeats, until cancelled. Only
    // on the loop's thread.
    TimerId addTimer(double seconds, bool repeats, std::function<void()> fire);
    void cancelTimer(TimerId id);

    // Runs the loop on the calling thread until done() holds after a turn, or stop() is
    // called. done may be empty (run until stopped).
    void runUntil(const std::function<bool()>& done);
    // Ends runUntil after the current turn. From any thread.
    void stop();

    // Transfers: a stream adds its easy handle when it opens and removes it when it closes.
    [[nodiscard]] CURLM* multi() const { return multi_; }
    void addTransfer(CURL* easy, const std::shared_ptr<WRReadStream>& stream);
    void removeTransfer(CURL* easy);
    // The stream has events to deliver: dispatched after the current transfer step.
    void markDirty(const std::shared_ptr<WRReadStream>& stream);

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        double interval = 0;
        bool repeats = false;
        std::function<void()> fire;
    };

    void runTasks();
    void sendMainTasks();
    void finishTransfers();
    void dispatchStreams();
    void fireTimers();
    [[nodiscard]] int waitMilliseconds();
    // Waits for a transfer's socket, a post or the next timer, whichever comes first.
    void wait();

    CURLM* multi_ = nullptr;
    // Written to wake the loop from its wait; an eventfd, so that a wake-up costs one write
    // here and one read there.
    int wakeFd_ = -1;
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    // The loop waits, or is about to, with no task left: the next post must wake it. Guarded
    // by tasksMutex_.
    bool sleeping_ = false;
    bool stopped_ = false;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    // Streams stay alive while their transfer runs; they leave when it ends or they close.
    std::map<CURL*, std::shared_ptr<WRReadStream>> transfers_;
    std::vector<std::weak_ptr<WRReadStream>> dirty_;
    // Tasks for the main thread from this turn (the loop's thread only).
    std::vector<std::function<void()>> mainTasks_;
};

// The one thread on which every asynchronous request runs, created on first use and kept for
// the life of the process.
class WRRequestThread final {
public:
    WRRequestThread() = delete;

    [[nodiscard]] static WRRunLoop& runLoop();
    [[nodiscard]] static bool isCurrent();
};

} // namespace webrequests
