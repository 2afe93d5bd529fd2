#pragma once

#include "platform/web/ScriptReplyGuard.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

class QWebEnginePage;

namespace web {

// Watches the renderer of one page that shows content from other people, and ends it when it
// runs away: when its private memory passes a bound, or when the page stops answering a
// heartbeat (a script call sent every tick) while the renderer's main thread keeps busy. A
// renderer that is only starved (a loaded machine) spends no time of its own and is left
// alone unless it stays silent very long. Before the renderer is ended the owner hears why,
// so that it can put the page back without what ran away; the page then reports the ended
// renderer as usual (renderProcessTerminated). Main thread only.
class RendererWatchdog final : public QObject {
public:
    struct Limits {
        // Resident memory of the renderer that is its own (anonymous and shared memory, not
        // the mapped program files).
        std::int64_t memoryBytes = 0;
        // A heartbeat unanswered this long, while the main thread ran for `busyMs` of it.
        int answerMs = 0;
        int busyMs = 0;
        // A heartbeat unanswered this long, whatever the renderer did.
        int silentMs = 0;
        // How often memory is read and a heartbeat sent.
        int tickMs = 0;
    };
    // The program's limits: 1 GiB, 2 s with 1.5 s busy, 20 s, every 250 ms.
    [[nodiscard]] static Limits defaultLimits();
    // Sets the limits that watchdogs made from now on use (tests lower them).
    static void setDefaultLimits(const Limits& limits);

    enum class Cause { Memory, Unanswered };
    using TripHandler = std::function<void(Cause cause)>;

    // Watches `page`'s renderer; heartbeats run in script world `world`. `tripped` is called
    // just before the renderer is ended.
    RendererWatchdog(QWebEnginePage& page, quint32 world, TripHandler tripped,
                     QObject* parent = nullptr);
    ~RendererWatchdog() override;

    // The owner's own script calls wait in the page (a large batch of changes): heartbeats
    // queued behind them are given five times the time meanwhile.
    void setOwnWorkPending(bool pending) { ownWork_ = pending; }

    // Stops watching for good (the page runs nothing of others any more).
    void stop();

    // When the newest answered heartbeat was sent, on the steady clock in milliseconds (0:
    // none yet). Every script call sent to the page before it has run by then.
    [[nodiscard]] std::int64_t answeredSentAt() const { return answeredSentAt_; }
    // The steady clock the times above are on.
    [[nodiscard]] static std::int64_t nowMs();

    // A renderer process's own resident memory, and its main thread's running time in
    // milliseconds; -1 when unknown.
    [[nodiscard]] static std::int64_t residentBytes(std::int64_t pid);
    [[nodiscard]] static std::int64_t mainThreadMs(std::int64_t pid);

private:
    void tick();
    void reset();
    void trip(Cause cause, std::int64_t pid);

    struct Beat {
        std::uint64_t serial = 0;
        std::int64_t sentAt = 0;
        std::int64_t busyAt = -1;
    };

    QWebEnginePage& page_;
    quint32 world_;
    TripHandler tripped_;
    Limits limits_;
    QTimer timer_;
    std::int64_t pid_ = 0;
    // A renderer ended here, until the page reports a new one.
    std::int64_t ended_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t generation_ = 0;
    std::deque<Beat> pending_;
    std::int64_t answeredSentAt_ = 0;
    bool ownWork_ = false;
    // Last: replies that come after this object began to go are dropped.
    ScriptReplyGuard replies_;
};

} // namespace web
