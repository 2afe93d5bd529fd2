#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace webrequests {

// A unit of work that an operation queue starts: it says when it is executing and when it
// has finished, may depend on other operations and has a priority in its queue.
class WROperation : public std::enable_shared_from_this<WROperation> {
public:
    // Queue priorities; higher values start first.
    static constexpr int kPriorityNormal = 0;
    static constexpr int kPriorityHigh = 4;
    static constexpr int kPriorityVeryHigh = 8;

    virtual ~WROperation() = default;

    // Begins the work; a concurrent operation returns at once and finishes later.
    virtual void start() = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isExecuting() const = 0;
    [[nodiscard]] virtual bool isFinished() const = 0;
    [[nodiscard]] virtual bool isCancelled() const = 0;
    [[nodiscard]] virtual bool isConcurrent() const { return true; }

    [[nodiscard]] int queuePriority() const;
    void setQueuePriority(int priority);

    // The operation is ready once every dependency has finished.
    void addDependency(const std::shared_ptr<WROperation>& operation);
    [[nodiscard]] std::vector<std::shared_ptr<WROperation>> dependencies() const;
    [[nodiscard]] bool isReady() const;

    // The queue that holds the operation learns of its end through this; one observer.
    void setFinishObserver(std::function<void()> observer);

protected:
    // Subclasses call this once they have finished; the observer runs on the calling thread.
    void operationDidFinish();

private:
    mutable std::mutex operationMutex_;
    int priority_ = kPriorityNormal;
    std::vector<std::shared_ptr<WROperation>> dependencies_;
    std::function<void()> finishObserver_;
};

// Runs operations, at most a set number at a time, highest priority first and otherwise in
// the order they were added, once their dependencies have finished. A suspended queue starts
// none. Operations are started on the thread that adds them or that finished the one before;
// a concurrent operation's start only hands its work on.
class WROperationQueue {
public:
    explicit WROperationQueue(int maxConcurrentOperationCount = 4);
    virtual ~WROperationQueue();
    WROperationQueue(const WROperationQueue&) = delete;
    WROperationQueue& operator=(const WROperationQueue&) = delete;

    virtual void addOperation(const std::shared_ptr<WROperation>& operation);
    virtual void cancelAllOperations();

    void setMaxConcurrentOperationCount(int count);
    [[nodiscard]] int maxConcurrentOperationCount() const;
    virtual void setSuspended(bool suspended);
    [[nodiscard]] bool isSuspended() const;

    // The operations not finished yet, in the order they were added.
    [[nodiscard]] std::vector<std::shared_ptr<WROperation>> operations() const;
    [[nodiscard]] std::size_t operationCount() const;

private:
    struct State;
    static void schedule(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace webrequests
