#pragma once

#include "core/libcommon/Timer.h"
#include "core/quorvane/HistoryRow.h"

#include <cstddef>
#include <cstdint>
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

// The received messages that the history has not stored yet: a message whose row cannot be
// written (a full disk, any SQLite error) is kept here and written again once the file takes
// it. The acknowledgement of received packets covers only messages that last: while one
// waits here in memory only, "PS" stays where it was (the server keeps it and sends it again
// after a kill); once the spill file holds it, synced (Kept), "PS" may cover it.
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
// program: rows added are appended there (at the latest when the receive batch ends, when the
// client is about to send, or at once outside a batch), and rows written to the history are
// marked written there once the history is synchronised to the disk. The file is written on
// a worker of its own: neither the writes nor their synchronisation hold up the main thread.
// Kept() is true once the file holds, synchronised, everything that waits; kKeptVariable (1
// or 0) and the kept listener follow it, on the main thread, as the worker finishes. Rows that
// an earlier run left in the file (Carry) wait ahead of everything.
class UnwrittenMessages final : public osx::Timer {
public:
    static constexpr const char* kCountVariable = "messages.unwritten";
    static constexpr const char* kKeptVariable = "messages.unwritten.kept";
    static constexpr const char* kFailedEvent = "messages.unwritten.failed";
    static constexpr int kRetryMs = 5000;
    // The tries after a write found the history's log busy for a moment (the sync worker
    // restarting it): no failure of the disk, so they come soon, and the user hears of it
    // only once the log has stayed busy for kBusyTries of them in a row (longer than the
    // worker goes on trying to restart the log), or a try fails otherwise.
    static constexpr int kBusyRetryMs = 100;
    static constexpr int kBusyTries = 30;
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

    // Synchronises the history's file to the disk; false when it could not. Runs on the spill
    // file's worker.
    using SyncHistory = std::function<bool()>;

    // Keeps what waits in the spill file from now on. Rows leave the file only after
    // `syncHistory` has put the history that took them on the disk (on the worker, just before
    // it drops them).
    void UseSpill(std::unique_ptr<UnwrittenSpill> spill, Describe describe, WriteRow writeRow,
                  SyncHistory syncHistory);
    // Rows left by an earlier run in the spill file, not in the history yet: they wait ahead
    // of every message. `inFile` is how many rows the file lists; where some of them are in
    // the history already (fewer rows carried), or all are (none carried), the file is written
    // anew or removed once the history is synchronised.
    void Carry(std::vector<HistoryRow> rows, std::size_t inFile);
    // Hands what changed since the last time to the spill file's worker; returns at once.
    void FlushSpill();
    // Hands what changed to the worker, waits until it has done everything handed to it, and
    // takes the outcome (the quit, and tests).
    void Settle();
    // Hands what changed to the worker and calls done(kept) on the main thread once the
    // worker has done everything handed to it until now: kept when the file then holds,
    // synchronised, every row that waited at the call. At once without a spill file (kept when
    // nothing waits). Never waits for the worker.
    void WhenHandedOver(std::function<void(bool kept)> done);
    // Whether the spill file holds, synchronised to the disk, everything that waits (true
    // without a spill file only when nothing waits). False from the moment a message is added
    // until the worker has synchronised it.
    [[nodiscard]] bool Kept() const;
    // Told on the main thread whenever Kept() changes, with its new value. One listener;
    // empty to stop. The conversation store sets one and holds the acknowledgement back until
    // Kept(), so nothing on the main thread waits for the file; without a listener, the hook
    // that runs before the client sends anything waits for the worker (Settle).
    void SetKeptListener(std::function<void(bool kept)> listener);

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
    // Called before the messages of a write that found the log busy are kept (Keep, or an
    // undone batch): when nothing waited yet, they are tried again every kBusyRetryMs, and the
    // failure is told (kFailedEvent, the error line) only if a try fails otherwise, or the log
    // is still busy after kBusyTries.
    void LogWasBusy();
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
    // Logs the start of failures and emits kFailedEvent.
    static void TellFailed();
    // Writes carried rows, oldest first, in one transaction per kRetryChunk; false when one
    // failed.
    bool RetryCarried();

    // A message went in at the end of the list.
    void AddedAtEnd(Q::Message* message);
    // Rows left the front of the list (written to the history).
    void LeftFront(std::size_t count);
    // Every row that waits, oldest first.
    std::vector<HistoryRow> AllRows() const;
    // Runs the task on the worker; its outcome comes back to Collect. A task that adds to
    // the file (an append, a mark) is refused after a failure until one that `replaces` it
    // (a new file, its removal) succeeds.
    void Queue(bool replaces, std::function<bool(UnwrittenSpill&)> task);
    // Takes what the worker has done, and tells of a change of Kept().
    void Collect();
    void TellKept();

    struct Worker;

    Write write_;
    Describe describe_;
    WriteRow writeRow_;
    SyncHistory syncHistory_;
    std::shared_ptr<Worker> worker_;
    // What the file lists once the worker has done what it was handed: `fileRows_` rows,
    // the first `toMark_` of which the history has taken since, followed by `toAppend_` that
    // are not handed over yet. Where the list changed otherwise (a row went in ahead of the
    // others, some left from the middle, the worker failed), the file is written anew.
    std::size_t fileRows_ = 0;
    std::size_t toMark_ = 0;
    std::vector<HistoryRow> toAppend_;
    bool rewrite_ = false;
    bool fileExists_ = false;
    // Tasks handed to the worker, and whether its last outcome was a failure.
    std::uint64_t queued_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t handledFailure_ = 0;
    std::optional<bool> toldKept_;
    std::function<void(bool)> keptListener_;
    std::deque<HistoryRow> carried_;
    std::deque<Q::Message*> waiting_;
    std::vector<Q::Message*> inBatch_;
    std::size_t published_ = 0;
    bool timerRunning_ = false;
    // What waits began with a busy log, and nobody was told yet; the tries since that found
    // it busy again.
    bool busy_ = false;
    int busyTries_ = 0;
};
