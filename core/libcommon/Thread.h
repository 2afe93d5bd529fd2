#pragma once

#include <thread>

namespace fwk {

// What a thread runs.
class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void Run() = 0;
};

// Runs a target's Run on a thread of its own. The target must outlive the thread.
class Thread {
public:
    explicit Thread(Runnable* target) : target_(target) {}
    // Waits for a thread still running: it would otherwise outlive the object that
    // started it.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread; false when there is no target, it was started already, or the
    // system refuses a thread.
    bool Start();
    // Waits for the thread to end; harmless when it was never started or joined already.
    void Join();

private:
    Runnable* target_ = nullptr;
    std::thread thread_;
};

} // namespace fwk
