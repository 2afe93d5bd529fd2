/*
 * Runs a private dbus-daemon and plays the desktop notification service on it. A test builds a
 * PrivateBus, takes named connections from it and hands one to FakeNotificationServer, which
 * exports its slots there. Incoming calls end up in posted and closeRequests, while invokeAction
 * and closed send signals the other way.
 */
#include "ui/quorvane/notifications/tests/FakeNotificationServer.h"

#include <QDBusMessage>
#include <QStandardPaths>

namespace notificationstest {

PrivateBus::PrivateBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        return;
    }
    daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000)) {
        return;
    }
    // Waits for a whole line, since the address may arrive in pieces. If the daemon prints nothing
    // for 5 seconds or exits, the wait fails, the line read is empty and running() is false.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // Qt keeps named connections in a process-wide table, so those handed out by connect are
    // dropped by name before their daemon stops.
    for (const QString& name : names_) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    names_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
}

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus) : bus_(std::move(bus)) {
    // The object is exported before the name is claimed, so a caller that finds the name also
    // finds the slots behind it.
    bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                        QDBusConnection::ExportAllSlots);
    bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationServer::~FakeNotificationServer() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationServer::Notify(const QString& appName, uint /*replacesId*/,
                                    const QString& appIcon, const QString& summary,
                                    const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int /*expireTimeout*/) {
    // Ids count up from 41, because nextId_ starts at 40 and is raised first. A post that replaces
    // another still gets its own record and a new id.
    posted.push_back({appName, appIcon, summary, body, actions, hints, ++nextId_});
    return nextId_;
}

void FakeNotificationServer::CloseNotification(uint id) {
    closeRequests.push_back(id);
}

void FakeNotificationServer::invokeAction(uint id, const QString& key) {
    // The argument types form the D-Bus signature: a uint and a string give "us".
    emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), key});
}

void FakeNotificationServer::closed(uint id, uint reason) {
    emitSignal(QStringLiteral("NotificationClosed"),
               {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

void FakeNotificationServer::emitSignal(const QString& name, const QList<QVariant>& arguments) {
    QDBusMessage message =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), name);
    message.setArguments(arguments);
    bus_.send(message);
}

} // namespace notificationstest
