#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

namespace facebook {

// One HTTP exchange of the Facebook client.
struct LxHttpExchange {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QByteArray body;
    // Sent as "content-type" when not empty.
    QByteArray contentType;
};

// Carries the client's requests. The answer's body reaches `done` on the main thread; none when
// no answer came (the connection failed).
class LxHttpTransport {
public:
    using Done = std::function<void(std::optional<QByteArray> body)>;

    virtual ~LxHttpTransport() = default;
    virtual void send(const LxHttpExchange& exchange, Done done) = 0;

protected:
    LxHttpTransport() = default;
    LxHttpTransport(const LxHttpTransport&) = default;
    LxHttpTransport& operator=(const LxHttpTransport&) = default;
};

} // namespace facebook
