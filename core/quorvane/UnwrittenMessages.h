#pragma once

#include "core/libcommon/Timer.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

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
class UnwrittenMessages final : public osx::Timer {
public:
    static constexpr const char* kCountVariable = "messages.unwritten";
    static constexpr const char* kFailedEvent = "messages.unwritten.failed";
    static constexpr int kRetryMs = 5000;
    // Messages written again in one transaction: a little room is used as it comes.
    static constexpr std::size_t kRetryChunk = 200;

    // Writes one message's row; false when it could not.
    using Write = std::function<bool(Q::Message*)>;

    explicit UnwrittenMessages(Write write);
    // Releases what is still held, without a word: the owner has said what is lost.
    ~UnwrittenMessages() override;

    UnwrittenMessages(const UnwrittenMessages&) = delete;
    UnwrittenMessages& operator=(const UnwrittenMessages&) = delete;

    // Whether messages wait to be written (the new one must queue behind them).
    [[nodiscard]] bool Waiting() const { return !waiting_.empty(); }
    [[nodiscard]] std::size_t Count() const { return waiting_.size(); }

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

    // Lets go of the messages that the predicate picks (their conversation was deleted).
    void ForgetIf(const std::function<bool(Q::Message*)>& pick);
    // Lets go of every message (the whole history was deleted).
    void Clear();

    void OnTimer() override;

private:
    // Sets the count variable, tells of a start of failures, and runs the timer while any wait.
    void Publish();

    Write write_;
    std::deque<Q::Message*> waiting_;
    std::vector<Q::Message*> inBatch_;
    std::size_t published_ = 0;
    bool timerRunning_ = false;
};
