#include "core/quorvane/UnwrittenMessages.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/Events.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/SqlTransaction.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

UnwrittenMessages::UnwrittenMessages(Write write) : write_(std::move(write)) {}

UnwrittenMessages::~UnwrittenMessages() {
    Stop();
    for (Q::Message* const message : inBatch_) {
        api::VX_ReleaseMessage(message);
    }
    for (Q::Message* const message : waiting_) {
        api::VX_ReleaseMessage(message);
    }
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
    waiting_.insert(waiting_.begin(), batch.begin(), batch.end());
    Publish();
}

bool UnwrittenMessages::Retry() {
    QV_ASSERT_MAIN_THREAD();
    if (waiting_.empty()) {
        return true;
    }
    ConversationDatabase* const database = ConversationDatabase::Instance();
    sql::Connection& connection = database->Connection();
    if (connection.InTransaction()) {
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
    }
    Publish();
    return waiting_.empty();
}

void UnwrittenMessages::ForgetIf(const std::function<bool(Q::Message*)>& pick) {
    const auto forget = [&pick](Q::Message* message) {
        if (!pick(message)) {
            return false;
        }
        api::VX_ReleaseMessage(message);
        return true;
    };
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), forget), waiting_.end());
    inBatch_.erase(std::remove_if(inBatch_.begin(), inBatch_.end(), forget), inBatch_.end());
    Publish();
}

void UnwrittenMessages::Clear() {
    ForgetIf([](Q::Message*) { return true; });
}

void UnwrittenMessages::OnTimer() {
    Retry();
}

void UnwrittenMessages::Publish() {
    const std::size_t count = waiting_.size();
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
