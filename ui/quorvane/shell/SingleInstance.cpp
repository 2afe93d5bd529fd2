/*
 * Keeps one running program per data folder, with an flock on a lock file and a local socket
 * beside it. acquire() settles the role. The start that gets the lock goes on to listen(), and its
 * connections reach answer() and from there the callback in show_. A start that finds the lock
 * taken becomes a client, sends one line and waits for one back. The lock alone decides who runs;
 * the socket only carries the request. The client side blocks on timed waits, while the serving
 * side needs the event loop.
 */
#include "ui/quorvane/shell/SingleInstance.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/TimerService.h"
#include "support/logging/VxLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace shell {

namespace {

// Both keep their newline because they are compared whole with what was read. The views leave out
// the literal's closing zero, so 5 and 6 bytes cross the socket.
constexpr QByteArrayView kRequest = "show\n";
constexpr QByteArrayView kShown = "shown\n";
// A program that is starting answers once its event loop runs: the web engine's start may
// take a few seconds on a busy machine.
constexpr int kAnswerMs = 15000;
// Between the lock and the listening socket of a program that starts at the same moment.
constexpr int kConnectMs = 5000;

} // namespace

QString SingleInstance::dataFolder(const QString& configDir) {
    if (!configDir.isEmpty()) {
        // A relative folder is resolved against the working directory: "cfg" in /home/u gives
        // /home/u/cfg/data/ and the application name.
        return QDir(configDir).absolutePath() + QStringLiteral("/data/") +
               QString::fromUtf8(platform::Paths::kApplicationName.data(),
                                 static_cast<qsizetype>(platform::Paths::kApplicationName.size()));
    }
    return QDir::cleanPath(
        QString::fromStdString(platform::Paths::Folder(platform::Paths::Kind::Data)));
}

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock: closing the server removes the socket file, and once the
    // lock is free that path may belong to a program that has just started.
    if (server_ != nullptr) {
        server_->close();
    }
    if (lock_ >= 0) {
        ::close(lock_);
    }
}

SingleInstance::Outcome SingleInstance::acquire() {
    const QByteArray lockPath = QFile::encodeName(folder_ + u'/' + QLatin1String(kLockName));
    if (!platform::Paths::MakeFolder(QFile::encodeName(folder_).toStdString())) {
        VX_LOG(logging::kLogError, "Cannot make %s; another start may run on the same files",
               QFile::encodeName(folder_).constData());
        return Outcome::Unguarded;
    }
    // The descriptor stays open while this object holds the lock, since closing it gives the lock
    // up. O_CLOEXEC keeps a program executed from here from inheriting it and holding the lock on.
    lock_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0) {
        VX_LOG(logging::kLogError, "Cannot open %s: %s; another start may run on the same files",
               lockPath.constData(), std::strerror(errno));
        return Outcome::Unguarded;
    }
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
        listen();
        return Outcome::First;
    }
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(lock_);
    lock_ = -1;
    // EWOULDBLOCK means that somebody else holds the lock. Another error tells nothing about a
    // second program, so this one runs on.
    if (error != EWOULDBLOCK) {
        VX_LOG(logging::kLogError, "Cannot lock %s: %s; another start may run on the same files",
               lockPath.constData(), std::strerror(error));
        return Outcome::Unguarded;
    }
    // Another program runs this configuration: it is asked to show its window.
    const QString socketPath = folder_ + u'/' + QLatin1String(kSocketName);
    QLocalSocket socket;
    const QDeadlineTimer connecting(kConnectMs);
    // A refused connection fails at once, so the 100 ms pause sets the pace: at most about 50
    // tries in the 5000 ms.
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500) || connecting.hasExpired()) {
            break;
        }
        QThread::msleep(100);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        return Outcome::Running;
    }
    socket.write(kRequest.data(), kRequest.size());
    socket.waitForBytesWritten(kConnectMs);
    QByteArray reply;
    const QDeadlineTimer answering(kAnswerMs);
    // Each wait gets only what is left of the 15000 ms, so a reply that comes in pieces cannot
    // stretch the total.
    while (!reply.contains('\n') && !answering.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
        if (socket.waitForReadyRead(static_cast<int>(answering.remainingTime()))) {
            reply += socket.readAll();
        }
    }
    // A connection closed without a reply leaves this empty and counts as Running.
    return reply == kShown ? Outcome::RunningRaised : Outcome::Running;
}

void SingleInstance::listen() {
    const QString socketPath = folder_ + u'/' + QLatin1String(kSocketName);
    // Left by a program that was killed: the lock says that nobody listens there.
    QLocalServer::removeServer(socketPath);
    server_ = std::make_unique<QLocalServer>();
    // Must be set before listen() to have an effect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        VX_LOG(logging::kLogError, "Cannot listen on %s: %s; a later start cannot show this window",
               QFile::encodeName(socketPath).constData(),
               server_->errorString().toUtf8().constData());
        // The lock is still held, so acquire() returns First all the same.
        server_.reset();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { answer(); });
}

void SingleInstance::stopAnswering() {
    // Covers connections accepted before the close: their request now gets no reply.
    show_ = nullptr;
    if (server_ != nullptr) {
        server_->close();
    }
}

void SingleInstance::answer() {
    while (QLocalSocket* const socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Silence ends the connection; the timer goes with the socket, whichever ends first.
        const QPointer<QLocalSocket> guarded(socket);
        // Shared, because the callback needs the id that start() returns only after the callback
        // has been made.
        const auto silence = std::make_shared<platform::TimerId>(0);
        *silence = platform::timers().start(kSilenceMs, [guarded, silence] {
            platform::timers().cancel(*silence);
            if (guarded != nullptr) {
                VX_LOG(logging::kLogInfo,
                       "A connection to the single-instance socket said nothing; closed");
                guarded->abort();
            }
        });
        connect(socket, &QObject::destroyed, this,
                [silence] { platform::timers().cancel(*silence); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, silence] {
            // The request has 5 bytes, so more than 64 waiting cannot be it.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            // A partial line such as "sho" waits for the next readyRead, while the silence timer
            // keeps counting from when the connection was accepted.
            if (!socket->canReadLine()) {
                return;
            }
            platform::timers().cancel(*silence);
            const QByteArray line = socket->readLine();
            if (line == kRequest) {
                VX_LOG(logging::kLogInfo,
                       "Another start on this configuration asks for the window");
                if (show_) {
                    show_();
                    socket->write(kShown.data(), kShown.size());
                    socket->flush();
                }
            }
            // Unlike abort(), this lets queued bytes go out first, so the reply is not cut off.
            socket->disconnectFromServer();
        });
    }
}

} // namespace shell
