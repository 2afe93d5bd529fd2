#pragma once

#include <QObject>
#include <QString>

namespace webrequests {

// What PAC scripts need of the system, offered to the script engine: name resolution and
// the machine's own address.
class WRPACHelpers final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The host's first IPv4 address, or "" when it does not resolve.
    Q_INVOKABLE QString dnsResolve(const QString& host) const;
    // The address of this machine's first non-loopback IPv4 interface, else "127.0.0.1".
    Q_INVOKABLE QString myIpAddress() const;
};

} // namespace webrequests
