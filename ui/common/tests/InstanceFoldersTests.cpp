/*
 * Checks that temporary folders carry the process id and start time of the instance that made
 * them, and that a sweep removes those whose owner has ended. Forked child processes play the
 * other instances, so a test decides when an owner dies. A child's start time has to be read while
 * it still runs, because afterwards nothing is left to ask. The folders are laid out in a fresh
 * temporary parent, and what the sweep returns is compared with what remains on disk.
 */
#include "ui/common/InstanceFolders.h"
#include "ui/common/VXTemporaryFile.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace folders = ui::InstanceFolders;

// A child process that waits to be killed.
class Child final {
public:
    // The child must not return from here, or it would carry on with the tests as a second copy of
    // the program. pause() returns after a handled signal, hence the loop.
    Child() : pid_(::fork()) {
        if (pid_ == 0) {
            for (;;) {
                ::pause();
            }
        }
    }
    // Ends the child even when a failed assertion leaves the test early, so that no process is
    // left waiting.
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Kills it and reaps it: its id then names no process.
    void end() {
        // The check lets end() be called twice, by a test and then by the destructor. It also
        // covers a failed fork: kill() with -1 would signal each process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_;
};

// A folder with a picture and a folder inside, as a crashed instance leaves one.
QString makeFolder(const QString& parent, const QString& name) {
    const QString path = parent + u'/' + name;
    // The inner folder and the file make the folder non-empty, so a sweep that could remove only
    // empty folders would fail.
    EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
    QFile picture(path + QStringLiteral("/preview.png"));
    EXPECT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("picture");
    return path;
}

// The ending has the six characters that QTemporaryDir puts in place of its XXXXXX, so the name
// has the form of a real one.
QString named(const char* kind, long long pid, long long start) {
    return QStringLiteral("quorvane-%1-%2-%3-Ab12Cd").arg(QLatin1String(kind)).arg(pid).arg(start);
}

TEST(InstanceFolders, StartTimesTellRunningProcessesFromEndedOnes) {
    const long long mine = folders::startTimeOf(::getpid());
    ASSERT_GT(mine, 0);
    EXPECT_EQ(folders::startTimeOf(::getpid()), mine);

    Child child;
    ASSERT_GT(child.pid(), 0);
    // The child started later, but both may fall within the same unit of the clock, so equal times
    // are accepted.
    EXPECT_GE(folders::startTimeOf(child.pid()), mine);
    // Ended but not yet reaped: gone all the same.
    ::kill(child.pid(), SIGKILL);
    siginfo_t info{};
    // Waits until the child has really ended, which the signal alone does not ensure. WNOWAIT
    // leaves it unreaped, so this state can be examined and end() can still reap it.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(folders::startTimeOf(child.pid()), -1);
    // The id is copied first because end() resets the one in the object to -1.
    const pid_t ended = child.pid();
    child.end();
    EXPECT_EQ(folders::startTimeOf(ended), -1);
    EXPECT_EQ(folders::startTimeOf(0), -1);
    EXPECT_EQ(folders::startTimeOf(-1), -1);
}

TEST(InstanceFolders, TheSweepRemovesTheFoldersOfEndedInstancesOnly) {
    const qvtest::TempFolder temporary("qv-instance-folders");
    const QString parent = QString::fromStdString(temporary.path());
    const long long myStart = folders::startTimeOf(::getpid());

    Child running;
    const long long runningStart = folders::startTimeOf(running.pid());
    ASSERT_GT(runningStart, 0);
    Child ended;
    const pid_t endedPid = ended.pid();
    // Has to come before end(): for a process that has gone the start time is -1, and the folder
    // names need the real one.
    const long long endedStart = folders::startTimeOf(endedPid);
    ended.end();

    // This instance's own, made as the program makes them.
    QTemporaryDir own(folders::pattern(parent, QStringLiteral("preview")));
    // The folder belongs to the test process, which is still running, so both sweeps below have to
    // leave it alone.
    ASSERT_TRUE(own.isValid());
    EXPECT_TRUE(
        QFileInfo(own.path())
            .fileName()
            .startsWith(QStringLiteral("quorvane-preview-%1-%2-").arg(::getpid()).arg(myStart)));

    const QString stale = makeFolder(parent, named("preview", endedPid, endedStart));
    const QString staleTones = makeFolder(parent, named("tones", endedPid, endedStart));
    // The same process id, but another process started since: the owner has gone.
    const QString reused = makeFolder(parent, named("links", ::getpid(), myStart + 1));
    const QString live = makeFolder(parent, named("tones", running.pid(), runningStart));
    // Not ours to judge: other names (the run script's folder, the old unnamed kind), a file,
    // a link to a folder.
    const QString runScript = makeFolder(parent, QStringLiteral("quorvane-run-Ab12Cd"));
    const QString unnamed = makeFolder(parent, QStringLiteral("quorvane-Ab12Cd"));
    // The start times one and two higher keep these names apart from the stale folder. They too
    // point to an ended owner, so only being a file or a link can save them.
    const QString file = parent + u'/' + named("preview", endedPid, endedStart + 1);
    QFile(file).open(QIODevice::WriteOnly);
    const QString target = makeFolder(parent, QStringLiteral("target"));
    const QString link = parent + u'/' + named("preview", endedPid, endedStart + 2);
    ASSERT_TRUE(QFile::link(target, link));

    // The order in which a folder is listed is not part of what is tested, so both lists are
    // sorted before they are compared.
    QStringList removed = folders::sweep(parent);
    removed.sort();
    QStringList expected{stale, staleTones, reused};
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const QString& path : expected) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString& path : {own.path(), live, runScript, unnamed, file, link}) {
        // exists() follows a link to its target, so isSymLink() is asked too: the link counts as
        // kept even if its target were gone.
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    }
    // The content behind the link must survive as well, since following the link would have
    // emptied the target.
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/preview.png")));
    EXPECT_TRUE(QFileInfo::exists(live + QStringLiteral("/preview.png")));

    // Once its owner has gone, the live one goes too.
    running.end();
    // The remaining folders were judged once already and must be passed over again, so the result
    // holds this one path.
    EXPECT_EQ(folders::sweep(parent), QStringList{live});
    EXPECT_TRUE(QFileInfo::exists(own.path()));
}

TEST(InstanceFolders, AnotherUsersFolderStays) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can make another user's folder";
    }
    const qvtest::TempFolder temporary("qv-instance-folders");
    const QString parent = QString::fromStdString(temporary.path());
    Child ended;
    const pid_t pid = ended.pid();
    const long long start = folders::startTimeOf(pid);
    ended.end();
    // The owner has ended and the name fits, so without the change of user below the sweep would
    // remove this folder.
    const QString theirs = makeFolder(parent, named("preview", pid, start));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);

    EXPECT_TRUE(folders::sweep(parent).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(theirs + QStringLiteral("/preview.png")));
}

TEST(InstanceFolders, TheProgramsFoldersAreNamedForTheirOwner) {
    ui::PrivateTemporaryFolder preview(QStringLiteral("preview"));
    const QString path = preview.path();
    ASSERT_FALSE(path.isEmpty());
    const QString prefix = QStringLiteral("quorvane-preview-%1-%2-")
                               .arg(::getpid())
                               .arg(folders::startTimeOf(::getpid()));
    // cleanPath drops a trailing slash, after which fileName() would otherwise be empty.
    EXPECT_TRUE(QFileInfo(QDir::cleanPath(path)).fileName().startsWith(prefix))
        << path.toStdString();
    // A folder is found by a later sweep only if its parent is among the places to be swept.
    EXPECT_TRUE(folders::parents().contains(QFileInfo(QDir::cleanPath(path)).path()));
}

} // namespace
