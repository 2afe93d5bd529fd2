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

RendererWatchdog::Limits& currentDefaults() {
    // 1 GiB: a long chat log with its pictures keeps well under a quarter of it, while a
    // message that takes memory without end reaches it in about a second; read four times a
    // second, the renderer is ended a few hundred megabytes past it at the most.
    static RendererWatchdog::Limits limits{std::int64_t{1} << 30, 2000, 1500, 20000, 250};
    return limits;
}

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    return file.read(8192);
}

} // namespace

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
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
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

RendererWatchdog::RendererWatchdog(QWebEnginePage& page, quint32 world, TripHandler tripped,
                                   QObject* parent)
    : QObject(parent), page_(page), world_(world), tripped_(std::move(tripped)),
      limits_(currentDefaults()) {
    timer_.setInterval(limits_.tickMs);
    connect(&timer_, &QTimer::timeout, this, &RendererWatchdog::tick);
    // A new document or a new renderer drops the heartbeats of the old one unanswered.
    connect(&page_, &QWebEnginePage::loadStarted, this, &RendererWatchdog::reset);
    connect(&page_, &QWebEnginePage::renderProcessTerminated, this, &RendererWatchdog::reset);
    timer_.start();
}

RendererWatchdog::~RendererWatchdog() = default;

void RendererWatchdog::stop() {
    timer_.stop();
    reset();
}

void RendererWatchdog::reset() {
    ++generation_;
    pending_.clear();
}

void RendererWatchdog::tick() {
    const std::int64_t pid = page_.renderProcessPid();
    if (pid <= 0 || pid == ended_) {
        return;
    }
    if (pid != pid_) {
        pid_ = pid;
        ended_ = 0;
        reset();
    }
    // The bounds in force now: a test may widen them for a page it made earlier.
    limits_ = currentDefaults();
    const std::int64_t memory = residentBytes(pid);
    if (memory > limits_.memoryBytes) {
        trip(Cause::Memory, pid);
        return;
    }
    const std::int64_t now = nowMs();
    const std::int64_t busy = mainThreadMs(pid);
    if (!pending_.empty()) {
        const Beat& oldest = pending_.front();
        const std::int64_t waited = now - oldest.sentAt;
        const bool busyAll =
            oldest.busyAt >= 0 && busy >= 0 && busy - oldest.busyAt >= limits_.busyMs;
        if ((waited >= limits_.answerMs && busyAll) || waited >= limits_.silentMs) {
            trip(Cause::Unanswered, pid);
            return;
        }
    }
    if (pending_.size() >= kMaxPending) {
        return;
    }
    Beat beat{++serial_, now, busy};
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
    if (tripped_) {
        tripped_(cause);
    }
    // Stopping the page's load or its scripts does not stop a loop; only ending the process
    // does. The engine then reports it ended and the owner puts the page back.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace web
