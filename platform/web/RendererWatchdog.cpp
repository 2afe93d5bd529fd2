#include "platform/web/RendererWatchdog.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QWebEnginePage>

#include <algorithm>
#include <chrono>

namespace web {

namespace {

// Heartbeats in flight at most: a renderer that answers nothing is not sent a flood.
constexpr std::size_t kMaxPending = 8;
// How many times the time a heartbeat gets while the owner's own calls wait before it.
constexpr int kOwnWorkPatience = 5;
// The least share of the window a renderer must have been busy to be blamed for the
// program's growth: drawing without end keeps the page's renderer at work too.
constexpr int kGrowthBlamePercent = 10;

RendererWatchdog::Limits& currentDefaults() {
    // 1 GiB: a long chat log with its pictures keeps well under a quarter of it, while a
    // message that takes memory without end reaches it in about a second; read four times a
    // second, the renderer is ended a few hundred megabytes past it at the most.
    // The program's own process: a few hundred megabytes with many chats open, grown by 768 MiB
    // in 10 s only by a page that makes the engine draw without end. The processor: a log
    // or pack page is idle but for short bursts; 6 s of 10 held is a script that spins and
    // yields.
    static RendererWatchdog::Limits limits{
        std::int64_t{1} << 30, std::int64_t{768} << 20, 2000, 1500, 20000, 10000, 60, 250};
    return limits;
}

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    return file.read(8192);
}

std::int64_t statTicksMs(const QByteArray& stat) {
    // The name in parentheses may hold anything; the fields follow its last ')'. utime and
    // stime are the 14th and 15th fields, the 12th and 13th after the name.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0) {
        return -1;
    }
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) {
        return -1;
    }
    const std::int64_t used = fields[11].toLongLong() + fields[12].toLongLong();
    return used * 1000 / ticks;
}

} // namespace

ProgramCosts::ProgramCosts(std::function<std::int64_t()> ownBytes)
    : ownBytes_(std::move(ownBytes)) {
    if (!ownBytes_) {
        ownBytes_ = [] { return RendererWatchdog::residentBytes(::getpid()); };
    }
}

std::int64_t ProgramCosts::growth(std::int64_t now, int windowMs) {
    if (samples_.empty() || now - samples_.back().first >= 100) {
        const std::int64_t bytes = ownBytes_();
        if (bytes < 0) {
            return 0;
        }
        // Only what could still be the lowest is kept.
        while (!samples_.empty() && samples_.back().second >= bytes) {
            samples_.pop_back();
        }
        samples_.emplace_back(now, bytes);
    }
    while (samples_.size() > 1 && samples_.front().first < now - windowMs) {
        samples_.pop_front();
    }
    // The newest sample is the memory now; the front the lowest of the window.
    return samples_.back().second - samples_.front().second;
}

void ProgramCosts::report(const RendererWatchdog* watchdog, std::int64_t cpuMs) {
    cpu_[watchdog] = cpuMs;
}

void ProgramCosts::forget(const RendererWatchdog* watchdog) {
    cpu_.erase(watchdog);
}

bool ProgramCosts::busiest(const RendererWatchdog* watchdog, std::int64_t minimumMs) const {
    const auto mine = cpu_.find(watchdog);
    if (mine == cpu_.end() || mine->second <= 0 || mine->second < minimumMs) {
        return false;
    }
    // A renderer whose window is not full yet may be the busier one: nobody is blamed yet.
    for (const auto& [other, cpu] : cpu_) {
        if (other != watchdog && (cpu < 0 || cpu > mine->second)) {
            return false;
        }
    }
    return true;
}

bool ProgramCosts::claimEnd(std::int64_t pid) {
    if (ended_.count(pid) > 0) {
        return false;
    }
    // Process ids are used again in time: only the recent ends are kept.
    if (ended_.size() >= 64) {
        ended_.erase(ended_.begin());
    }
    ended_[pid] = 1;
    return true;
}

RendererWatchdog::Limits RendererWatchdog::defaultLimits() {
    return currentDefaults();
}

void RendererWatchdog::setDefaultLimits(const Limits& limits) {
    currentDefaults() = limits;
}

std::int64_t RendererWatchdog::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t RendererWatchdog::residentBytes(std::int64_t pid) {
    if (pid <= 0) {
        return -1;
    }
    const QByteArray status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.isEmpty()) {
        return -1;
    }
    std::int64_t kib = 0;
    bool found = false;
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("RssAnon:") || line.startsWith("RssShmem:")) {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            kib += value.left(value.indexOf(' ')).toLongLong();
            found = true;
        }
    }
    return found ? kib * 1024 : -1;
}

std::int64_t RendererWatchdog::mainThreadMs(std::int64_t pid) {
    if (pid <= 0) {
        return -1;
    }
    return statTicksMs(readProcFile(QStringLiteral("/proc/%1/task/%1/stat").arg(pid)));
}

std::int64_t RendererWatchdog::processMs(std::int64_t pid) {
    if (pid <= 0) {
        return -1;
    }
    // The process's line counts every thread: the raster and compositor threads too.
    return statTicksMs(readProcFile(QStringLiteral("/proc/%1/stat").arg(pid)));
}

RendererWatchdog::RendererWatchdog(QWebEnginePage& page, quint32 world, ProgramCosts& costs,
                                   TripHandler tripped, QObject* parent)
    : QObject(parent), page_(page), world_(world), costs_(costs), costsLifetime_(costs.lifetime()),
      tripped_(std::move(tripped)), limits_(currentDefaults()) {
    timer_.setInterval(limits_.tickMs);
    connect(&timer_, &QTimer::timeout, this, &RendererWatchdog::tick);
    // A new document or a new renderer drops the heartbeats of the old one unanswered.
    connect(&page_, &QWebEnginePage::loadStarted, this, &RendererWatchdog::reset);
    connect(&page_, &QWebEnginePage::renderProcessTerminated, this, &RendererWatchdog::reset);
    timer_.start();
}

RendererWatchdog::~RendererWatchdog() {
    if (!costsLifetime_.expired()) {
        costs_.forget(this);
    }
}

void RendererWatchdog::setOwnWorkPending(bool pending) {
    // The latest moment the owner's work waited: the processor window starts after it.
    if (pending || ownWork_) {
        ownWorkAt_ = nowMs();
    }
    ownWork_ = pending;
}

void RendererWatchdog::stop() {
    timer_.stop();
    reset();
    if (!costsLifetime_.expired()) {
        costs_.forget(this);
    }
}

void RendererWatchdog::reset() {
    ++generation_;
    pending_.clear();
    cpuSamples_.clear();
    // Watched (once it has a renderer), its time not known yet.
    if (timer_.isActive() && pid_ > 0 && !costsLifetime_.expired()) {
        costs_.report(this, -1);
    }
}

std::int64_t RendererWatchdog::cpuInWindow(std::int64_t now, std::int64_t pid) {
    const std::int64_t cpu = processMs(pid);
    if (cpu < 0) {
        return -1;
    }
    cpuSamples_.emplace_back(now, cpu);
    // The oldest sample kept is the last one at or before the window's start.
    while (cpuSamples_.size() > 2 && cpuSamples_[1].first <= now - limits_.windowMs) {
        cpuSamples_.pop_front();
    }
    const auto& [since, at] = cpuSamples_.front();
    if (now - since < limits_.windowMs || ownWork_ || ownWorkAt_ > since) {
        return -1;
    }
    // Scaled to the window when a late tick made the span longer.
    return (cpu - at) * limits_.windowMs / std::max<std::int64_t>(now - since, 1);
}

void RendererWatchdog::tick() {
    if (costsLifetime_.expired()) {
        timer_.stop();
        return;
    }
    const std::int64_t pid = page_.renderProcessPid();
    if (pid <= 0 || pid == ended_) {
        return;
    }
    if (pid != pid_) {
        pid_ = pid;
        ended_ = 0;
        reset();
    }
    // A renderer that another watchdog ended (several pages in one renderer) is not ours.
    if (costs_.endedByWatchdog(pid)) {
        ended_ = pid;
        return;
    }
    // The bounds in force now: a test may widen them for a page it made earlier.
    limits_ = currentDefaults();
    const std::int64_t memory = residentBytes(pid);
    if (memory > limits_.memoryBytes) {
        trip(Cause::Memory, pid);
        return;
    }
    const std::int64_t now = nowMs();
    const std::int64_t cpu = cpuInWindow(now, pid);
    if (cpu >= 0) {
        costs_.report(this, cpu);
        if (cpu * 100 >= std::int64_t{limits_.windowMs} * limits_.cpuPercent) {
            trip(Cause::Processor, pid);
            return;
        }
    }
    if (costs_.growth(now, limits_.windowMs) > limits_.programGrowthBytes &&
        costs_.busiest(this, std::int64_t{limits_.windowMs} * kGrowthBlamePercent / 100)) {
        costs_.restartGrowth();
        trip(Cause::ProgramGrowth, pid);
        return;
    }
    const std::int64_t busy = mainThreadMs(pid);
    if (!pending_.empty()) {
        const Beat& oldest = pending_.front();
        const std::int64_t waited = now - oldest.sentAt;
        // A heartbeat behind the owner's own calls waits for them too.
        const int patience = oldest.behindOwnWork ? kOwnWorkPatience : 1;
        const bool busyAll = oldest.busyAt >= 0 && busy >= 0 &&
                             busy - oldest.busyAt >= std::int64_t{limits_.busyMs} * patience;
        if ((waited >= std::int64_t{limits_.answerMs} * patience && busyAll) ||
            waited >= std::int64_t{limits_.silentMs} * patience) {
            trip(Cause::Unanswered, pid);
            return;
        }
    }
    if (pending_.size() >= kMaxPending) {
        return;
    }
    Beat beat{++serial_, now, busy, ownWork_};
    pending_.push_back(beat);
    page_.runJavaScript(
        QStringLiteral("0"), world_,
        [this, alive = replies_.watch(), generation = generation_, beat](const QVariant&) {
            if (alive.expired() || generation != generation_) {
                return;
            }
            // Calls run in order: an answer stands for every heartbeat sent before it.
            while (!pending_.empty() && pending_.front().serial <= beat.serial) {
                pending_.pop_front();
            }
            answeredSentAt_ = std::max(answeredSentAt_, beat.sentAt);
        });
}

void RendererWatchdog::trip(Cause cause, std::int64_t pid) {
    ended_ = pid;
    reset();
    if (costsLifetime_.expired() || !costs_.claimEnd(pid)) {
        return;
    }
    if (tripped_) {
        tripped_(cause);
    }
    // Stopping the page's load or its scripts does not stop a loop; only ending the process
    // does. The engine then reports it ended and the owner puts the page back.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace web
