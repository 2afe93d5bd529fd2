#pragma once

#include "platform/web/ScriptReplyGuard.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QWebEnginePage;

namespace web {

class RendererWatchdog;

// What the watchdogs of one program share: the program's own memory (the engine draws and
// rasters the pages in the program's process, so a page can grow it while its renderer stays
// small), which watchdog's renderer spent the most time lately (the one blamed for that
// growth), and the renderers already ended (a renderer that shows several pages is ended and
// blamed once). A watchdog that outlives it (a window closed after its owner went, at the
// end of the program) stops watching. Main thread only.
class ProgramCosts final {
public:
    // `ownBytes` reads the program's own memory (tests give their own); by default
    // RendererWatchdog::residentBytes of this process.
    explicit ProgramCosts(std::function<std::int64_t()> ownBytes = {});

    // The program's growth: its memory now less the lowest of the last `windowMs`, read at
    // most once per tick of the caller. 0 while unknown.
    [[nodiscard]] std::int64_t growth(std::int64_t now, int windowMs);
    // Starts a new window (after a renderer was ended for the growth).
    void restartGrowth() { samples_.clear(); }

    // A watchdog's renderer spent `cpuMs` of processor time in the last window (-1: watched,
    // not known yet).
    void report(const RendererWatchdog* watchdog, std::int64_t cpuMs);
    void forget(const RendererWatchdog* watchdog);
    // Whether the watchdog's renderer spent the most time of all, and at least `minimumMs`:
    // an idle page is not blamed for the program's growth, nor anyone while some watched
    // renderer's time is not known.
    [[nodiscard]] bool busiest(const RendererWatchdog* watchdog, std::int64_t minimumMs) const;

    // Claims the end of a renderer: false when another watchdog ended it already.
    bool claimEnd(std::int64_t pid);
    [[nodiscard]] bool endedByWatchdog(std::int64_t pid) const { return ended_.count(pid) > 0; }

    // Expires when the costs go.
    [[nodiscard]] std::weak_ptr<const int> lifetime() const { return lifetime_; }

private:
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    std::function<std::int64_t()> ownBytes_;
    std::deque<std::pair<std::int64_t, std::int64_t>> samples_;
    std::map<const RendererWatchdog*, std::int64_t> cpu_;
    std::map<std::int64_t, int> ended_;
};

// Watches the renderer of one page that shows content from other people, and ends it when it
// runs away: when its private memory passes a bound; when its processes' threads, together,
// hold the processor for most of a window; when the page stops answering a heartbeat (a
// script call sent every tick) while the renderer's main thread keeps busy; or when the
// program's own process grows past a bound within a window while this renderer is the
// busiest. A renderer that is only starved (a loaded machine) spends no time of its own and
// is left alone unless it stays silent very long. Heartbeats queued behind the owner's own
// calls (a batch of changes) get more time, and time spent on the owner's own calls is not
// counted against the renderer. Before the renderer is ended the owner hears why, so that it
// can put the page back without what ran away; the page then reports the ended renderer as
// usual (renderProcessTerminated). Main thread only.
class RendererWatchdog final : public QObject {
public:
    struct Limits {
        // Resident memory of the renderer that is its own (anonymous and shared memory, not
        // the mapped program files).
        std::int64_t memoryBytes = 0;
        // The program's own growth within `windowMs` while this renderer is the busiest.
        std::int64_t programGrowthBytes = 0;
        // A heartbeat unanswered this long, while the main thread ran for `busyMs` of it.
        int answerMs = 0;
        int busyMs = 0;
        // A heartbeat unanswered this long, whatever the renderer did.
        int silentMs = 0;
        // Processor time of all the renderer's threads over `windowMs`, in percent of it.
        int windowMs = 0;
        int cpuPercent = 0;
        // How often memory is read and a heartbeat sent.
        int tickMs = 0;
    };
    // The program's limits: 1 GiB, 768 MiB of growth, 2 s with 1.5 s busy, 20 s, 60 % of a
    // 10 s window, every 250 ms.
    [[nodiscard]] static Limits defaultLimits();
    // Sets the limits that watchdogs made from now on use (tests lower them).
    static void setDefaultLimits(const Limits& limits);

    enum class Cause { Memory, Unanswered, Processor, ProgramGrowth };
    using TripHandler = std::function<void(Cause cause)>;

    // Watches `page`'s renderer; heartbeats run in script world `world`. `tripped` is called
    // just before the renderer is ended. `costs` outlives the watchdog.
    RendererWatchdog(QWebEnginePage& page, quint32 world, ProgramCosts& costs, TripHandler tripped,
                     QObject* parent = nullptr);
    ~RendererWatchdog() override;

    // The owner's own script calls wait in the page (a large batch of changes): heartbeats
    // queued behind them are given five times the time, and the processor window does not
    // count while they wait.
    void setOwnWorkPending(bool pending);

    // Stops watching for good (the page runs nothing of others any more).
    void stop();

    // When the newest answered heartbeat was sent, on the steady clock in milliseconds (0:
    // none yet). Every script call sent to the page before it has run by then.
    [[nodiscard]] std::int64_t answeredSentAt() const { return answeredSentAt_; }
    // The steady clock the times above are on.
    [[nodiscard]] static std::int64_t nowMs();

    // A renderer process's own resident memory, its main thread's running time and all its
    // threads' running time in milliseconds; -1 when unknown.
    [[nodiscard]] static std::int64_t residentBytes(std::int64_t pid);
    [[nodiscard]] static std::int64_t mainThreadMs(std::int64_t pid);
    [[nodiscard]] static std::int64_t processMs(std::int64_t pid);

private:
    void tick();
    void reset();
    void trip(Cause cause, std::int64_t pid);
    // Processor time of the renderer over the window; -1 while the window is not full or the
    // owner's own work ran in it.
    [[nodiscard]] std::int64_t cpuInWindow(std::int64_t now, std::int64_t pid);

    struct Beat {
        std::uint64_t serial = 0;
        std::int64_t sentAt = 0;
        std::int64_t busyAt = -1;
        // Sent while the owner's own calls waited: it stands behind them.
        bool behindOwnWork = false;
    };

    QWebEnginePage& page_;
    quint32 world_;
    ProgramCosts& costs_;
    std::weak_ptr<const int> costsLifetime_;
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
    // When the owner's own work last waited in the page (0: never).
    std::int64_t ownWorkAt_ = 0;
    // (time, processor time of the renderer), oldest first, over the window.
    std::deque<std::pair<std::int64_t, std::int64_t>> cpuSamples_;
    // Last: replies that come after this object began to go are dropped.
    ScriptReplyGuard replies_;
};

} // namespace web
