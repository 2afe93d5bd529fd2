#include "core/quorvane/UnwrittenMessages.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/Events.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/HistorySync.h"
#include "core/quorvane/SqlTransaction.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TaskGuard.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <utility>

// The spill file and the thread that writes it. Tasks run in the order they were handed
// over; each reports its outcome under the lock and nudges the main thread.
struct UnwrittenMessages::Worker {
    explicit Worker(std::unique_ptr<UnwrittenSpill> file) : spill(std::move(file)) {}

    // Touched by the queue's tasks only (and by the owner before the first).
    std::unique_ptr<UnwrittenSpill> spill;
    // A task failed: the file may lack rows, so nothing is added to it or marked in it until
    // it is written anew. The queue's tasks only.
    bool broken = false;

    std::mutex mutex;
    std::uint64_t done = 0;
    bool lastFailed = false;
    std::uint64_t failedTask = 0;
    bool failedSave = false;

    // The main thread's; cleared when the owner goes.
    UnwrittenMessages* owner = nullptr;

    // Last, so that it drains before the rest goes.
    platform::SerialQueue queue{"unwritten-spill"};
};

UnwrittenMessages::UnwrittenMessages(Write write) : write_(std::move(write)) {}

UnwrittenMessages::~UnwrittenMessages() {
    Stop();
    if (worker_ != nullptr) {
        ConversationDatabase::SetBeforeSendListener({});
        worker_->owner = nullptr;
        // Waits for what was handed over.
        worker_.reset();
    }
    for (Q::Message* const message : inBatch_) {
        api::VX_ReleaseMessage(message);
    }
    for (Q::Message* const message : waiting_) {
        api::VX_ReleaseMessage(message);
    }
}

void UnwrittenMessages::UseSpill(std::unique_ptr<UnwrittenSpill> spill, Describe describe,
                                 WriteRow writeRow, SyncHistory syncHistory) {
    worker_ = std::make_shared<Worker>(std::move(spill));
    worker_->owner = this;
    describe_ = std::move(describe);
    writeRow_ = std::move(writeRow);
    syncHistory_ = std::move(syncHistory);
    // Before the client sends anything (an acknowledgement above all), what waits is handed
    // to the worker. An owner that holds the acknowledgement back until Kept() listens for
    // it; without one, the send waits here until the file has it.
    ConversationDatabase::SetBeforeSendListener([this] {
        if (keptListener_) {
            FlushSpill();
        } else {
            Settle();
        }
    });
    // A store made again in the same process starts from its own count.
    if (api::VX_GetVariableInt64(kCountVariable) != static_cast<std::int64_t>(published_)) {
        api::VX_SetVariableInt64(kCountVariable, static_cast<std::int64_t>(published_));
    }
}

void UnwrittenMessages::Carry(std::vector<HistoryRow> rows, std::size_t inFile) {
    fileRows_ = inFile;
    fileExists_ = true;
    // Rows of the file that the history has: the file no longer matches the list.
    rewrite_ = rows.size() != inFile;
    carried_.insert(carried_.end(), std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
    if (carried_.empty()) {
        // All of them are in the history: the file goes at once.
        FlushSpill();
    }
}

bool UnwrittenMessages::Kept() const {
    if (worker_ == nullptr || !Waiting()) {
        return !Waiting();
    }
    bool lastFailed = false;
    std::uint64_t done = 0;
    {
        const std::lock_guard<std::mutex> lock(worker_->mutex);
        done = worker_->done;
        lastFailed = worker_->lastFailed;
    }
    return !rewrite_ && toAppend_.empty() && done == queued_ && !lastFailed;
}

void UnwrittenMessages::SetKeptListener(std::function<void(bool kept)> listener) {
    keptListener_ = std::move(listener);
}

void UnwrittenMessages::TellKept() {
    const bool kept = Kept();
    if (toldKept_ == kept) {
        return;
    }
    toldKept_ = kept;
    api::VX_SetVariableInt64(kKeptVariable, kept ? 1 : 0);
    if (keptListener_) {
        keptListener_(kept);
    }
}

std::vector<HistoryRow> UnwrittenMessages::AllRows() const {
    std::vector<HistoryRow> rows(carried_.begin(), carried_.end());
    rows.reserve(Count());
    for (Q::Message* const message : waiting_) {
        if (std::optional<HistoryRow> row = describe_(message)) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

void UnwrittenMessages::Queue(bool replaces, std::function<bool(UnwrittenSpill&)> task) {
    const std::uint64_t number = ++queued_;
    Worker* const worker = worker_.get();
    const std::weak_ptr<Worker> weak = worker_;
    worker->queue.async([worker, weak, number, replaces, task = std::move(task)] {
        // Nothing is added to a file that lacks rows: it waits to be written anew. A task that
        // throws (no memory to encode a row) failed: the file may lack what it was to add.
        bool done = false;
        if (replaces || !worker->broken) {
            try {
                done = task(*worker->spill);
            } catch (...) {
                platform::reportTaskFailure("keeping the messages that wait for the history");
            }
        }
        worker->broken = replaces ? !done : worker->broken || !done;
        {
            const std::lock_guard<std::mutex> lock(worker->mutex);
            worker->done = number;
            worker->lastFailed = !done;
            if (!done) {
                worker->failedTask = number;
                worker->failedSave = replaces;
            }
        }
        platform::postToMain([weak] {
            if (const std::shared_ptr<Worker> held = weak.lock();
                held != nullptr && held->owner != nullptr) {
                held->owner->Collect();
            }
        });
    });
}

void UnwrittenMessages::Collect() {
    if (worker_ == nullptr) {
        return;
    }
    std::uint64_t failedTask = 0;
    bool failedSave = false;
    {
        const std::lock_guard<std::mutex> lock(worker_->mutex);
        done_ = worker_->done;
        failedTask = worker_->failedTask;
        failedSave = worker_->failedSave;
    }
    if (failedTask > handledFailure_) {
        handledFailure_ = failedTask;
        // The file may lack rows: it is written anew, at once unless that is what failed
        // (then the retry timer tries again).
        rewrite_ = true;
        if (!failedSave) {
            FlushSpill();
            return;
        }
    }
    TellKept();
}

void UnwrittenMessages::LeftFront(std::size_t count) {
    if (worker_ == nullptr || rewrite_) {
        return;
    }
    const std::size_t inFile = std::min(count, fileRows_ - toMark_);
    toMark_ += inFile;
    const std::size_t rest = std::min(count - inFile, toAppend_.size());
    toAppend_.erase(toAppend_.begin(), toAppend_.begin() + static_cast<std::ptrdiff_t>(rest));
}

void UnwrittenMessages::FlushSpill() {
    if (worker_ == nullptr) {
        return;
    }
    const bool removing = !Waiting() && (fileExists_ || rewrite_ || toMark_ > 0);
    // Rows leave the file only once the history that took them is on the disk: a power cut
    // loses neither. The worker syncs the history first, off the main thread; where it
    // cannot, the task fails and the file keeps them.
    const auto afterSync = [sync = fileExists_ ? syncHistory_ : SyncHistory()](
                               std::function<bool(UnwrittenSpill&)> task) {
        return [sync, task = std::move(task)](UnwrittenSpill& spill) {
            if (sync && !sync()) {
                VX_LOG(logging::kLogError,
                       "The history cannot be synchronised to the disk; the messages it took "
                       "stay in the file that keeps them");
                return false;
            }
            return task(spill);
        };
    };
    if (!Waiting()) {
        if (removing) {
            Queue(true, afterSync([](UnwrittenSpill& spill) {
                      spill.Remove();
                      return true;
                  }));
        }
        fileExists_ = false;
        fileRows_ = 0;
        toMark_ = 0;
        toAppend_.clear();
        rewrite_ = false;
    } else if (rewrite_) {
        std::vector<HistoryRow> rows = AllRows();
        fileRows_ = rows.size();
        toMark_ = 0;
        toAppend_.clear();
        rewrite_ = false;
        fileExists_ = true;
        Queue(true, afterSync([rows = std::move(rows)](UnwrittenSpill& spill) {
                  return spill.Save(rows);
              }));
    } else {
        if (toMark_ > 0) {
            Queue(false, afterSync([count = toMark_](UnwrittenSpill& spill) {
                      return spill.MarkWritten(count);
                  }));
            fileRows_ -= toMark_;
            toMark_ = 0;
        }
        if (!toAppend_.empty()) {
            fileRows_ += toAppend_.size();
            fileExists_ = true;
            Queue(false, [rows = std::exchange(toAppend_, {})](UnwrittenSpill& spill) {
                return spill.Append(rows);
            });
        }
    }
    TellKept();
}

void UnwrittenMessages::WhenHandedOver(std::function<void(bool kept)> done) {
    if (worker_ == nullptr || !Waiting()) {
        done(!Waiting());
        return;
    }
    FlushSpill();
    // Every row that waits is handed over unless the file must be written anew first.
    const bool handedOver = !rewrite_ && toAppend_.empty();
    Worker* const worker = worker_.get();
    const std::weak_ptr<Worker> weak = worker_;
    worker->queue.async([worker, weak, handedOver, done = std::move(done)]() mutable {
        // The tasks before this one ran; a failure since the last new file leaves rows out.
        const bool kept = handedOver && !worker->broken;
        platform::postToMain([weak, kept, done = std::move(done)] {
            if (const std::shared_ptr<Worker> held = weak.lock();
                held != nullptr && held->owner != nullptr) {
                done(kept);
            }
        });
    });
}

void UnwrittenMessages::Settle() {
    if (worker_ == nullptr) {
        return;
    }
    // Twice at most: a failed append is followed by one new file.
    for (int round = 0; round < 2; ++round) {
        FlushSpill();
        worker_->queue.sync([] {});
        Collect();
        if (!rewrite_) {
            break;
        }
    }
}

void UnwrittenMessages::Keep(Q::Message* message) {
    QV_ASSERT_MAIN_THREAD();
    waiting_.push_back(api::VX_RetainMessage(message));
    AddedAtEnd(message);
    Publish();
}

void UnwrittenMessages::AddedAtEnd(Q::Message* message) {
    if (worker_ == nullptr || rewrite_) {
        return;
    }
    // Until its row is listed to be added, the file's list and this one no longer match one to
    // one: so, too, when describing it throws (never "kept" for a message held in memory only).
    rewrite_ = true;
    if (std::optional<HistoryRow> row = describe_(message)) {
        toAppend_.push_back(std::move(*row));
        rewrite_ = false;
    }
}

void UnwrittenMessages::LogWasBusy() {
    if (!Waiting() && published_ == 0) {
        busy_ = true;
        busyTries_ = 0;
    }
}

void UnwrittenMessages::HoldForBatch(Q::Message* message) {
    inBatch_.push_back(api::VX_RetainMessage(message));
}

void UnwrittenMessages::BatchEnded(bool committed) {
    std::vector<Q::Message*> batch = std::exchange(inBatch_, {});
    if (committed) {
        for (Q::Message* const message : batch) {
            api::VX_ReleaseMessage(message);
        }
        // The next batch reuses the room: a burst is about as long as the one before.
        batch.clear();
        if (inBatch_.empty()) {
            inBatch_ = std::move(batch);
        }
        return;
    }
    if (batch.empty()) {
        return;
    }
    VX_LOG(logging::kLogError,
           "%zu messages of an undone batch are kept to be written to the history again",
           batch.size());
    // They arrived before any message that waits already.
    if (Waiting()) {
        rewrite_ = true;
    }
    waiting_.insert(waiting_.begin(), batch.begin(), batch.end());
    for (Q::Message* const message : batch) {
        AddedAtEnd(message);
    }
    Publish();
}

bool UnwrittenMessages::RetryCarried() {
    ConversationDatabase* const database = ConversationDatabase::Instance();
    sql::Connection& connection = database->Connection();
    while (!carried_.empty()) {
        const std::size_t count = std::min(carried_.size(), kRetryChunk);
        bool written = true;
        {
            sql::Transaction transaction(connection);
            for (std::size_t n = 0; n < count && written; ++n) {
                written = writeRow_ && writeRow_(carried_[n]);
            }
            if (written && transaction.Commit() != SQLITE_OK) {
                written = false;
            }
        }
        if (!written) {
            VX_LOG(logging::kLogError,
                   "The history still cannot take the messages of a "
                   "previous run: %s",
                   connection.ErrorMessage().c_str());
            database->ForgetRows();
            return false;
        }
        carried_.erase(carried_.begin(), carried_.begin() + static_cast<std::ptrdiff_t>(count));
        LeftFront(count);
    }
    return true;
}

// The busy tries outlast the sync worker's attempts at restarting the log.
static_assert(UnwrittenMessages::kBusyRetryMs * UnwrittenMessages::kBusyTries >
              2 * HistorySync::kRestartTryMs);

bool UnwrittenMessages::Retry() {
    QV_ASSERT_MAIN_THREAD();
    if (!Waiting()) {
        return true;
    }
    ConversationDatabase* const database = ConversationDatabase::Instance();
    sql::Connection& connection = database->Connection();
    if (connection.InTransaction()) {
        return false;
    }
    const std::size_t before = Count();
    // Rows leave the spill file only once the history holds them where a power cut spares
    // them: the spill file's worker syncs the history before it drops them (FlushSpill).
    const auto publish = [this, before] { Publish(Count() != before); };
    if (!RetryCarried()) {
        publish();
        return false;
    }
    while (!waiting_.empty()) {
        const std::size_t count = std::min(waiting_.size(), kRetryChunk);
        bool written = true;
        {
            sql::Transaction transaction(connection);
            for (std::size_t n = 0; n < count && written; ++n) {
                written = write_(waiting_[n]);
            }
            if (written && transaction.Commit() != SQLITE_OK) {
                VX_LOG(logging::kLogError, "The history still cannot be written: %s",
                       connection.ErrorMessage().c_str());
                written = false;
            }
            // Leaving the scope undoes whatever part was not committed.
        }
        if (!written) {
            database->ForgetRows();
            break;
        }
        std::size_t rows = 0;
        for (std::size_t n = 0; n < count; ++n) {
            // Only a message with a row is in the file.
            if (worker_ != nullptr && describe_(waiting_.front())) {
                ++rows;
            }
            api::VX_ReleaseMessage(waiting_.front());
            waiting_.pop_front();
        }
        LeftFront(rows);
    }
    publish();
    if (busy_ && Waiting()) {
        // The worker restarting the log may find the writer's moment again and again while
        // messages stream in: each such try is no failure of the disk, and a burst that waited
        // 5 s for the next try would bypass the history for as long.
        if (database->LastWriteWasBusy() && ++busyTries_ < kBusyTries) {
            return false;
        }
        // Not a moment's busy log after all.
        busy_ = false;
        TellFailed();
        Start(kRetryMs);
    }
    return waiting_.empty();
}

void UnwrittenMessages::ForgetIf(const std::function<bool(Q::Message*)>& pick,
                                 const std::string& conversation) {
    const std::size_t before = Count();
    if (!conversation.empty()) {
        carried_.erase(std::remove_if(carried_.begin(), carried_.end(),
                                      [&conversation](const HistoryRow& row) {
                                          return row.conversation == conversation;
                                      }),
                       carried_.end());
    }
    const auto forget = [&pick](Q::Message* message) {
        if (!pick(message)) {
            return false;
        }
        api::VX_ReleaseMessage(message);
        return true;
    };
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), forget), waiting_.end());
    inBatch_.erase(std::remove_if(inBatch_.begin(), inBatch_.end(), forget), inBatch_.end());
    if (Count() != before) {
        rewrite_ = true;
    }
    Publish(Count() != before);
}

void UnwrittenMessages::Clear() {
    const std::size_t before = Count();
    carried_.clear();
    ForgetIf([](Q::Message*) { return true; });
    Publish(before != 0);
}

void UnwrittenMessages::OnTimer() {
    Retry();
    // A file that no place took is tried again.
    if (!ConversationDatabase::InBatchScope()) {
        FlushSpill();
    }
}

void UnwrittenMessages::Publish(bool removed) {
    const std::size_t count = Count();
    if (removed || !ConversationDatabase::InBatchScope()) {
        FlushSpill();
    }
    if (count != 0 && !timerRunning_) {
        Start(busy_ ? kBusyRetryMs : kRetryMs);
        timerRunning_ = true;
    } else if (count == 0 && timerRunning_) {
        Stop();
        timerRunning_ = false;
    }
    if (count == published_) {
        return;
    }
    const bool started = published_ == 0;
    published_ = count;
    if (started && busy_) {
        VX_LOG(logging::kLogInfo,
               "The history's log was busy; received messages are written again in a moment");
    } else if (started) {
        VX_LOG(logging::kLogError,
               "The history cannot be written; received messages are kept until it can");
    } else if (count == 0 && !busy_) {
        VX_LOG(logging::kLogInfo, "The history is written again; no message was lost");
    }
    if (count == 0) {
        busy_ = false;
    }
    api::VX_SetVariableInt64(kCountVariable, static_cast<std::int64_t>(count));
    if (started && !busy_) {
        api::emitEvent<api::events::MessagesUnwrittenFailed>();
    }
}

void UnwrittenMessages::TellFailed() {
    VX_LOG(logging::kLogError,
           "The history cannot be written; received messages are kept until it can");
    api::emitEvent<api::events::MessagesUnwrittenFailed>();
}
