#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// A serial executor: the submitted tasks run one at a time, in the order in which they were
// submitted, on a thread of the queue's own (sync() may lend the caller's thread). An exception
// that a task of async() lets out is reported (TaskGuard.h) and the queue goes on with the next
// task; sync() hands an exception back to its caller.
class SerialQueue final {
public:
    explicit SerialQueue(std::string label = {});

    // Drains: every task submitted before (and every task those tasks submit) runs before the
    // queue's thread ends. From another thread the destructor waits for that; from a task of
    // this very queue it returns at once and the thread drains and ends on its own. Submitting
    // from any other thread while the destructor runs is a programming error.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const std::string& label() const noexcept;

    // Queues the task and returns at once.
    void async(std::function<void()> task);

    // Runs the task as a task of the queue and returns when it has finished: after every task
    // submitted before, and with no other task of the queue running at the same time. When the
    // queue is idle the task runs on the calling thread; called from a task of this queue it
    // runs inline: a queue never waits for itself.
    void sync(const std::function<void()>& task);

    // Whether the calling code runs as a task of this queue.
    [[nodiscard]] bool isCurrent() const noexcept;

    // The queue whose task the calling thread runs, or nullptr.
    [[nodiscard]] static SerialQueue* current() noexcept;

    // Queue-specific values, so that code can tell which queue (or which kind of queue) it runs
    // on. A key is any unique address; the value is not owned; nullptr removes the entry.
    void setSpecific(const void* key, void* value);
    [[nodiscard]] void* specific(const void* key) const;

    // The value of the key on the queue that runs the calling code; nullptr off any queue.
    [[nodiscard]] static void* currentSpecific(const void* key);

private:
    // Marks an idle queue busy for a sync() caller; false when it is not idle.
    [[nodiscard]] bool tryBorrow();

    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace platform
