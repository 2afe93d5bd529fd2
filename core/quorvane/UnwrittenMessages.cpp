#include "core/quorvane/UnwrittenMessages.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/Events.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/SqlTransaction.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

UnwrittenMessages::UnwrittenMessages(Write write) : write_(std::move(write)) {}

UnwrittenMessages::~UnwrittenMessages() {
    Stop();
    if (spill_ != nullptr) {
        ConversationDatabase::SetBeforeSendListener({});
    }
    for (Q::Message* const message : inBatch_) {
        api::VX_ReleaseMessage(message);
    }
    for (Q::Message* const message : waiting_) {
        api::VX_ReleaseMessage(message);
    }
}

void UnwrittenMessages::UseSpill(std::unique_ptr<UnwrittenSpill> spill, Describe describe,
                                 WriteRow writeRow) {
    spill_ = std::move(spill);
    describe_ = std::move(describe);
    writeRow_ = std::move(writeRow);
    // Before the client sends anything (an acknowledgement above all), what waits is on the
    // disk.
    ConversationDatabase::SetBeforeSendListener([this] { FlushSpill(); });
    // A store made again in the same process starts from its own count.
    if (api::VX_GetVariableInt64(kCountVariable) != static_cast<std::int64_t>(published_)) {
        api::VX_SetVariableInt64(kCountVariable, static_cast<std::int64_t>(published_));
    }
}

void UnwrittenMessages::Carry(std::vector<HistoryRow> rows) {
    if (rows.empty()) {
        return;
    }
    carried_.insert(carried_.end(), std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
    // The file holds them already; the owner's Retry tells what becomes of them.
    spillStale_ = true;
}

bool UnwrittenMessages::Kept() const {
    return spill_ != nullptr ? kept_ && !spillStale_ : !Waiting();
}

void UnwrittenMessages::FlushSpill() {
    if (spill_ == nullptr || !spillStale_) {
        return;
    }
    std::vector<HistoryRow> rows(carried_.begin(), carried_.end());
    rows.reserve(Count());
    for (Q::Message* const message : waiting_) {
        if (std::optional<HistoryRow> row = describe_(message)) {
            rows.push_back(std::move(*row));
        }
    }
    kept_ = spill_->Save(rows);
    spillStale_ = !kept_;
    if (kept_) {
        writtenSinceSave_ = 0;
        frontAsSaved_ = true;
    } else if (writtenSinceSave_ > 0 && frontAsSaved_ && spill_->MarkWritten(writtenSinceSave_)) {
        // The rows the history has are not written again at the next start.
        writtenSinceSave_ = 0;
    }
    api::VX_SetVariableInt64(kKeptVariable, kept_ ? 1 : 0);
}

void UnwrittenMessages::Keep(Q::Message* message) {
    QV_ASSERT_MAIN_THREAD();
    waiting_.push_back(api::VX_RetainMessage(message));
    Publish();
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
        frontAsSaved_ = false;
    }
    waiting_.insert(waiting_.begin(), batch.begin(), batch.end());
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
        writtenSinceSave_ += count;
    }
    return true;
}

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
    // them.
    const auto publish = [this, database, before] {
        if (Count() != before && !database->SyncCommitted()) {
            return;
        }
        Publish(Count() != before);
    };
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
        for (std::size_t n = 0; n < count; ++n) {
            api::VX_ReleaseMessage(waiting_.front());
            waiting_.pop_front();
        }
        writtenSinceSave_ += count;
    }
    publish();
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
        frontAsSaved_ = false;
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
}

void UnwrittenMessages::Publish(bool removed) {
    const std::size_t count = Count();
    if (spill_ != nullptr && (count != published_ || removed)) {
        spillStale_ = true;
        if (removed || !ConversationDatabase::InBatchScope()) {
            FlushSpill();
        }
    }
    if (count != 0 && !timerRunning_) {
        Start(kRetryMs);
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
    if (started) {
        VX_LOG(logging::kLogError,
               "The history cannot be written; received messages are kept until it can");
    } else if (count == 0) {
        VX_LOG(logging::kLogInfo, "The history is written again; no message was lost");
    }
    api::VX_SetVariableInt64(kCountVariable, static_cast<std::int64_t>(count));
    if (started) {
        api::emitEvent<api::events::MessagesUnwrittenFailed>();
    }
}
