/*
 * Starts operations in order of priority, within a limit and after their dependencies. Adding one
 * stores an observer in it and puts it on the waiting list; schedule moves ready ones to the
 * running list and starts them. When an operation ends, operationDidFinish runs the observer,
 * which drops it from the lists and schedules again, so each end drives the next start.
 */
#include "support/webrequests/WROperation.h"

#include <algorithm>

namespace webrequests {

int WROperation::queuePriority() const {
    const std::lock_guard lock(operationMutex_);
    return priority_;
}

void WROperation::setQueuePriority(int priority) {
    const std::lock_guard lock(operationMutex_);
    // schedule reads the priority at each pick, so a change affects an operation that is still
    // waiting but does not itself trigger a pick.
    priority_ = priority;
}

void WROperation::addDependency(const std::shared_ptr<WROperation>& operation) {
    const std::lock_guard lock(operationMutex_);
    // The dependency is kept alive from here on. Two operations that depend on each other would
    // never become ready.
    dependencies_.push_back(operation);
}

std::vector<std::shared_ptr<WROperation>> WROperation::dependencies() const {
    const std::lock_guard lock(operationMutex_);
    return dependencies_;
}

bool WROperation::isReady() const {
    // Works on a copy, so the mutex is not held while other operations are asked. With no
    // dependencies, all_of is true and the operation is ready at once.
    const std::vector<std::shared_ptr<WROperation>> deps = dependencies();
    return std::all_of(deps.begin(), deps.end(),
                       [](const std::shared_ptr<WROperation>& d) { return d->isFinished(); });
}

void WROperation::setFinishObserver(std::function<void()> observer) {
    const std::lock_guard lock(operationMutex_);
    // Replaces any earlier observer, so an operation can report to only one queue.
    finishObserver_ = std::move(observer);
}

void WROperation::operationDidFinish() {
    std::function<void()> observer;
    {
        const std::lock_guard lock(operationMutex_);
        observer = finishObserver_;
    }
    // Called without the lock, which is not recursive. isFinished() must already be true by now,
    // or the observer's schedule would still find dependents not ready.
    if (observer) {
        observer();
    }
}

// Lives apart from the queue in a shared_ptr, so an observer can tell whether the queue is gone.
struct WROperationQueue::State {
    mutable std::mutex mutex;
    int maxConcurrent = 4;
    bool suspended = false;
    std::vector<std::shared_ptr<WROperation>> waiting;
    std::vector<std::shared_ptr<WROperation>> running;
};

WROperationQueue::WROperationQueue(int maxConcurrentOperationCount)
    : state_(std::make_shared<State>()) {
    state_->maxConcurrent = maxConcurrentOperationCount;
}

WROperationQueue::~WROperationQueue() {
    std::vector<std::shared_ptr<WROperation>> all = operations();
    for (const auto& operation : all) {
        // Operations that end after this no longer call back.
        operation->setFinishObserver({});
    }
}

void WROperationQueue::addOperation(const std::shared_ptr<WROperation>& operation) {
    if (!operation) {
        return;
    }
    // Both are weak because the operation stores the observer: strong pointers would make it keep
    // itself and the queue's state alive.
    const std::weak_ptr<State> weakState = state_;
    const std::weak_ptr<WROperation> weakOperation = operation;
    operation->setFinishObserver([weakState, weakOperation] {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state) {
            return;
        }
        {
            const std::lock_guard lock(state->mutex);
            const std::shared_ptr<WROperation> done = weakOperation.lock();
            auto drop = [&](std::vector<std::shared_ptr<WROperation>>& list) {
                list.erase(std::remove(list.begin(), list.end(), done), list.end());
            };
            // Both lists are searched, since an operation may end, for instance by being
            // cancelled, before it was ever started.
            drop(state->running);
            drop(state->waiting);
        }
        // The lock must be released first, as schedule takes the same mutex.
        schedule(state);
    });
    {
        const std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(operation);
    }
    schedule(state_);
}

void WROperationQueue::schedule(const std::shared_ptr<State>& state) {
    std::vector<std::shared_ptr<WROperation>> toStart;
    {
        const std::lock_guard lock(state->mutex);
        if (state->suspended) {
            return;
        }
        // With a limit of 4, three running and ready priorities 0, 10 and 10 waiting, the first 10
        // takes the free slot. A limit of zero or less starts nothing.
        while (static_cast<int>(state->running.size()) < state->maxConcurrent) {
            auto best = state->waiting.end();
            for (auto it = state->waiting.begin(); it != state->waiting.end(); ++it) {
                if (!(*it)->isReady()) {
                    continue;
                }
                // The strict comparison keeps the earlier operation when priorities are equal.
                if (best == state->waiting.end() ||
                    (*it)->queuePriority() > (*best)->queuePriority()) {
                    best = it;
                }
            }
            if (best == state->waiting.end()) {
                break;
            }
            // Listed as running before the lock is released, so no other thread can pick it again;
            // copied out before erase makes best invalid.
            state->running.push_back(*best);
            toStart.push_back(*best);
            state->waiting.erase(best);
        }
    }
    // Started without the lock, because an operation that finishes inside start() runs its
    // observer, which needs the mutex.
    for (const auto& operation : toStart) {
        operation->start();
    }
}

void WROperationQueue::cancelAllOperations() {
    // Loops over a copy of the lists, as a cancelled operation may end at once and drop itself
    // from them.
    for (const auto& operation : operations()) {
        operation->cancel();
    }
}

void WROperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->maxConcurrent = count;
    }
    // A higher limit fills the new slots now; a lower one lets the running operations finish.
    schedule(state_);
}

int WROperationQueue::maxConcurrentOperationCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->maxConcurrent;
}

void WROperationQueue::setSuspended(bool suspended) {
    {
        const std::lock_guard lock(state_->mutex);
        // Suspending only prevents new starts; operations already running go on.
        state_->suspended = suspended;
    }
    schedule(state_);
}

bool WROperationQueue::isSuspended() const {
    const std::lock_guard lock(state_->mutex);
    return state_->suspended;
}

std::vector<std::shared_ptr<WROperation>> WROperationQueue::operations() const {
    const std::lock_guard lock(state_->mutex);
    // Running operations come first, in the order they were started, followed by the waiting ones.
    std::vector<std::shared_ptr<WROperation>> all = state_->running;
    all.insert(all.end(), state_->waiting.begin(), state_->waiting.end());
    return all;
}

std::size_t WROperationQueue::operationCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->running.size() + state_->waiting.size();
}

} // namespace webrequests
