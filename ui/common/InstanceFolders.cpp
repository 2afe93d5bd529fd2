/*
 * Names temporary folders after the process that owns them and deletes those whose process is
 * gone. pattern() writes the process id and start time into the name, and sweep() reads both back
 * and compares them with /proc. The start time is needed because the system reuses process ids.
 * sweepLeftovers() runs this over each folder from parents(), so the name format in pattern() and
 * the expression in sweep() must change together.
 */
#include "ui/common/InstanceFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <limits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ui::InstanceFolders {

namespace {

// A process's /proc/<pid>/stat: "pid (command) state ppid ... starttime ...". The command may
// hold spaces and parentheses, so the fields are counted from the last ")".
long long startTimeFromStat(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return -1;
    }
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // Field 3 (the state) is the first after the command; field 22 is the start time.
    constexpr qsizetype kStartTime = 22 - 3;
    if (fields.size() <= kStartTime) {
        return -1;
    }
    const QByteArray state = fields[0];
    // A zombie or dead process counts as gone, so its folders can be swept.
    if (state == "Z" || state == "X" || state == "x") {
        return -1;
    }
    const QByteArray& text = fields[kStartTime];
    long long value = -1;
    const auto [end, error] =
        std::from_chars(text.constData(), text.constData() + text.size(), value);
    // The whole field has to be a number; trailing characters give -1 like any other failure.
    return error == std::errc() && end == text.constData() + text.size() ? value : -1;
}

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        return {};
    }
    // lstat looks at a link itself, so a linked folder is refused. Mode 0700 passes, while 0750
    // leaves 050 under the mask and does not.
    struct stat status {};
    // Only a folder of this user's own, as the desktop makes it.
    if (::lstat(QFile::encodeName(runtime).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        return {};
    }
    return QDir::cleanPath(runtime);
}

} // namespace

long long startTimeOf(pid_t pid) {
    if (pid <= 0) {
        return -1;
    }
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The line is short; a few kilobytes hold any command name.
    return startTimeFromStat(file.read(4096));
}

QString pattern(const QString& parent, const QString& kind) {
    // Read once, as a process's start time does not change. For parent "/tmp", kind "x", id 4321
    // and start 98765 the result is "/tmp/quorvane-x-4321-98765-XXXXXX". The kind must be
    // lower-case letters a to z, or sweep() will not recognise the folder.
    static const long long started = startTimeOf(::getpid());
    return parent + QStringLiteral("/quorvane-%1-%2-%3-XXXXXX")
                        .arg(kind)
                        .arg(::getpid())
                        .arg(started < 0 ? 0 : started);
}

QStringList sweep(const QString& parent) {
    QStringList removed;
    // Without start times nothing can be told apart: leave everything.
    if (parent.isEmpty() || startTimeOf(::getpid()) < 0) {
        return removed;
    }
    static const QRegularExpression name(
        QStringLiteral("^quorvane-[a-z]+-([0-9]{1,10})-([0-9]{1,20})-[A-Za-z0-9]{6}$"));
    const QStringList entries =
        QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch()) {
            continue;
        }
        const QString path = parent + u'/' + entry;
        struct stat status {};
        // Links, plain files and other users' folders are left alone even when the name fits.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 ||
            !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
            continue;
        }
        bool pidRead = false;
        bool startRead = false;
        const long long pid = match.captured(1).toLongLong(&pidRead);
        const long long start = match.captured(2).toLongLong(&startRead);
        // The expression allows more digits than the types hold: 9999999999 passes it but exceeds
        // pid_t, and the cast below would turn it into another id.
        if (!pidRead || !startRead || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
            continue;
        }
        // Equal means the owner still runs, which also spares this process's own folders. A
        // missing process gives -1, which no name can hold, and a reused id has a different start
        // time.
        if (startTimeOf(static_cast<pid_t>(pid)) == start) {
            continue;
        }
        // Only folders removed completely are reported; what remains of another can be tried again
        // by a later sweep.
        if (QDir(path).removeRecursively()) {
            removed.push_back(path);
        }
    }
    return removed;
}

QStringList parents() {
    QStringList folders{QDir::cleanPath(QDir::tempPath())};
    // Both paths have been through cleanPath, so comparing the text is enough to avoid listing one
    // folder twice when they are spelled alike.
    if (const QString runtime = runtimeFolder(); !runtime.isEmpty() && runtime != folders[0]) {
        folders.push_back(runtime);
    }
    return folders;
}

void sweepLeftovers() {
    for (const QString& parent : parents()) {
        (void)sweep(parent);
    }
}

} // namespace ui::InstanceFolders
