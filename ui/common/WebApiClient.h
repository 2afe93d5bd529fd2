#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ui {

// What a web-API call brought back.
struct WebApiReply {
    // The exchange took place (whatever the status); false when it could not.
    bool ok = false;
    int status = 0;
    QByteArray body;
};

// Calls of the service's web API: form posts to its endpoint whose field "action" names the
// method. Controllers take this interface so that tests can answer the calls themselves.
class WebApiClient {
public:
    // 0 is never a ticket.
    using Ticket = std::uint64_t;
    using Fields = std::vector<std::pair<QString, QString>>;
    using Completion = std::function<void(const WebApiReply&)>;

    virtual ~WebApiClient() = default;

    // Posts "action" and then the extra fields, in order. `done` runs once, later, on the
    // main thread, unless the call is cancelled first.
    virtual Ticket post(const QString& action, const Fields& extraFields, Completion done) = 0;
    // After this the call's completion never runs; unknown or finished tickets are ignored.
    virtual void cancel(Ticket ticket) = 0;

protected:
    WebApiClient() = default;
    WebApiClient(const WebApiClient&) = default;
    WebApiClient& operator=(const WebApiClient&) = default;
};

} // namespace ui
