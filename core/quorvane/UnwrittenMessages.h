#pragma once

#include "core/libcommon/Timer.h"
#include "core/quorvane/HistoryRow.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UnwrittenSpill;

namespace Q {
class Message;
} // namespace Q

// The messages that the history has not stored yet although the server has been told that
// they arrived: the acknowledgement of received packets is a running count that covers every
// packet of the session, so a message whose row cannot be written (a full disk, any SQLite
// error) is kept here, in memory, and written again once the file takes it. Nothing else
// would ever bring it back.
//
// Kept oldest first, and written in that order: while any message waits here, a new one
// queues behind it instead of being written ahead of it. Rows written inside a receive batch
// are held as well until the batch commits, since an undone batch undoes them too.
//
// The user is told through the data-store variable kCountVariable (how many messages wait;
// 0 when all are stored) and the event kFailedEvent (argument null), emitted each time
// writing starts to fail. A timer tries again every kRetryMs while any wait. Main thread only.
//
// With a spill file (UseSpill), what waits is also kept on the disk, so that it outlives the
// program: rows added are written there before the server can hear of them (at the latest
// when the receive batch ends, or at once outside one), and rows written to the history leave
// it at once. kKeptVariable is 1 while the file holds everything that waits, 0 when it could
// not be written. Rows that an earlier run left in the file (Carry) wait ahead of everything.
class UnwrittenMessages final : public osx::Timer {
public:
    static constexpr const char* kCountVariable = "messages.unwritten";
    static constexpr const char* kKeptVariable = "messages.unwritten.kept";
    static constexpr const char* kFailedEvent = "messages.unwritten.failed";
    static constexpr int kRetryMs = 5000;
    // Messages written again in one transaction: a little room is used as it comes.
    static constexpr std::size_t kRetryChunk = 200;

    // Writes one message's row; false when it could not.
    using Write = std::function<bool(Q::Message*)>;

    // A message's row for the spill file; empty for one that is not stored.
    using Describe = std::function<std::optional<HistoryRow>(Q::Message*)>;
    // Writes one row kept from an earlier run; false when it could not.
    using WriteRow = std::function<bool(const HistoryRow&)>;

    explicit UnwrittenMessages(Write write);
    // Releases what is still held, without a word: the owner has said what is lost (and has
    // kept it in the spill file first, FlushSpill).
    ~UnwrittenMessages() override;

    // Keeps what waits in the spill file from now on.
    void UseSpill(std::unique_ptr<UnwrittenSpill> spill, Describe describe, WriteRow writeRow);
    // Rows left by an earlier run, not in the history yet: they wait ahead of every message.
    void Carry(std::vector<HistoryRow> rows);
    // Writes the spill file when what waits has changed since it was last written.
    void FlushSpill();
    // Whether the spill file holds everything that waits (true without a spill file only
    // when nothing waits).
    [[nodiscard]] bool Kept() const;

    UnwrittenMessages(const UnwrittenMessages&) = delete;
    UnwrittenMessages& operator=(const UnwrittenMessages&) = delete;

    // Whether messages wait to be written (the new one must queue behind them).
    [[nodiscard]] bool Waiting() const { return !waiting_.empty() || !carried_.empty(); }
    [[nodiscard]] std::size_t Count() const { return waiting_.size() + carried_.size(); }

    // Calls `message` with each message that waits and `row` with each row carried from an
    // earlier run.
    void ForEachWaiting(const std::function<void(Q::Message*)>& message,
                        const std::function<void(const HistoryRow&)>& row) const {
        for (Q::Message* const waiting : waiting_) {
            message(waiting);
        }
        for (const HistoryRow& carried : carried_) {
            row(carried);
        }
    }

    // A message that could not be written: kept (retained) behind the others.
    void Keep(Q::Message* message);
    // A message written inside the open batch: held until the batch ends.
    void HoldForBatch(Q::Message* message);
    // The batch ended: its messages are stored, or go back to wait, ahead of the others.
    void BatchEnded(bool committed);

    // Writes the waiting messages, oldest first, in transactions of kRetryChunk; stops at the
    // first that fails. Nothing while a transaction is under way on the file (a batch: the
    // timer comes back). True when none waits afterwards.
    bool Retry();

    // Lets go of the messages that the predicate picks, and of the carried rows of the
    // conversation (it was deleted).
    void ForgetIf(const std::function<bool(Q::Message*)>& pick,
                  const std::string& conversation = {});
    // Lets go of every message (the whole history was deleted).
    void Clear();

    void OnTimer() override;

private:
    // Sets the count variable, tells of a start of failures, and runs the timer while any wait;
    // brings the spill file up to date at once when rows left (a row the history has must
    // not stay listed behind rows written after it), or when no batch is under way.
    void Publish(bool removed = false);
    // Writes carried rows, oldest first, in one transaction per kRetryChunk; false when one
    // failed.
    bool RetryCarried();

    Write write_;
    Describe describe_;
    WriteRow writeRow_;
    std::unique_ptr<UnwrittenSpill> spill_;
    bool spillStale_ = false;
    bool kept_ = true;
    // Rows written to the history from the front of the list since the file was last
    // written, and whether the front of the list is still the front of the file's list (no
    // row went in ahead of the others, none left from the middle): then, where the file
    // cannot be written anew, its first rows can be marked written in place instead.
    std::size_t writtenSinceSave_ = 0;
    bool frontAsSaved_ = true;
    std::deque<HistoryRow> carried_;
    std::deque<Q::Message*> waiting_;
    std::vector<Q::Message*> inBatch_;
    std::size_t published_ = 0;
    bool timerRunning_ = false;
};
