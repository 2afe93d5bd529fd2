#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace notificationstest {

// A session bus of the test's own: a dbus-daemon started for the test and stopped with it.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when no dbus-daemon could be started.
    [[nodiscard]] bool running() const { return !address_.isEmpty(); }
    // A new connection to the bus under the name.
    [[nodiscard]] QDBusConnection connect(const QString& name);

private:
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

// The desktop's notification server as the tests play it: records what it is asked and
// sends the signals a person's clicks would.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Posted {
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    // Takes the well-known name on the connection.
    explicit FakeNotificationServer(QDBusConnection bus);
    ~FakeNotificationServer() override;

    void invokeAction(uint id, const QString& key);
    void closed(uint id, uint reason);

    std::vector<Posted> posted;
    std::vector<uint> closeRequests;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);

private:
    void emitSignal(const QString& name, const QList<QVariant>& arguments);

    QDBusConnection bus_;
    uint nextId_ = 40;
};

} // namespace notificationstest
