/*
 * Turns requests of the web engine for one scheme into protocol objects and carries their answers
 * back. The handler installed in a profile makes a JobLoad for each request; that asks the factory
 * for a protocol, passes itself as the client and starts it. A protocol reports through success or
 * failedWithError, which reach JobLoad, and the first report settles the job while later ones are
 * dropped. Ownership runs from job to JobLoad to protocol, so the end of the job ends the load.
 */
#include "platform/web/VXURLProtocol.h"

#include <QBuffer>
#include <QPointer>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace web {

VXURLProtocol::VXURLProtocol(QUrl url, URLLoadingClient& client)
    : url_(std::move(url)), client_(client) {}

bool VXURLProtocol::canInitWithRequest(const QString& supportedScheme, const QUrl& url) {
    return !supportedScheme.isEmpty() && !url.scheme().isEmpty() &&
           url.scheme().compare(supportedScheme, Qt::CaseInsensitive) == 0;
}

namespace {

// The separators of query pairs, compiled once for every lookup; matching with a shared
// const expression is safe from any thread.
const QRegularExpression& pairSeparator() {
    static const QRegularExpression separator = [] {
        QRegularExpression expression(QStringLiteral("[&;]"));
        // Compiles the pattern here, inside the thread-safe initialisation of the static, rather
        // than at the first match.
        expression.optimize();
        return expression;
    }();
    return separator;
}

} // namespace

std::optional<QString> VXURLProtocol::queryStringValueForKey(const QString& key) const {
    // The query stays encoded until it is split, so an escaped separator is not taken for a real
    // one: "z=%26" remains one pair and yields "&".
    const QString query = url_.query(QUrl::FullyEncoded);
    if (query.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& pair : query.split(pairSeparator())) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString name = equals < 0 ? pair : pair.left(equals);
        const QString decodedName = QUrl::fromPercentEncoding(name.toUtf8());
        if (decodedName == key) {
            const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
            QByteArray raw = value.toUtf8();
            // Plus signs become spaces before the escapes are decoded; the other way round, "%2B"
            // would end as a space instead of a plus.
            raw.replace('+', ' ');
            return QUrl::fromPercentEncoding(raw);
        }
    }
    return std::nullopt;
}

void VXURLProtocol::success(const QByteArray& mimeType, const QByteArray& data) {
    client_.didLoad(mimeType, data, true);
}

void VXURLProtocol::failedWithError(int code, const QVariantMap& userInfo) {
    client_.didFail(code, userInfo);
}

namespace {

QWebEngineUrlRequestJob::Error jobError(int code) {
    switch (code) {
    case 403:
        return QWebEngineUrlRequestJob::RequestDenied;
    case 404:
        return QWebEngineUrlRequestJob::UrlNotFound;
    case 400:
        return QWebEngineUrlRequestJob::UrlInvalid;
    // Codes without a counterpart in the engine, such as 500 or 999, become a general failure.
    default:
        return QWebEngineUrlRequestJob::RequestFailed;
    }
}

// One request of the engine with its protocol object; a child of the job, so it goes with
// the job, and the protocol is stopped when that happens before it has answered.
class JobLoad final : public QObject, public URLLoadingClient {
public:
    JobLoad(QWebEngineUrlRequestJob* job, const ProtocolFactory& factory)
        : QObject(job), job_(job) {
        protocol_ = factory(job->requestUrl(), *this);
    }
    ~JobLoad() override {
        if (protocol_ && !answered_) {
            protocol_->stopLoading();
        }
    }
    JobLoad(const JobLoad&) = delete;
    JobLoad& operator=(const JobLoad&) = delete;

    void start() {
        if (!protocol_) {
            didFail(404, {});
            return;
        }
        protocol_->startLoading();
    }

    void didLoad(const QByteArray& mimeType, const QByteArray& data, bool /*cacheable*/) override {
        if (answered_ || !job_) {
            return;
        }
        // Set before the job is answered, so that a second report is ignored and the destructor
        // does not stop a finished load.
        answered_ = true;
        // The job reads the buffer after this call returns, so the buffer belongs to the job and
        // not to this scope.
        auto* body = new QBuffer(job_);
        body->setData(data);
        body->open(QIODevice::ReadOnly);
        job_->reply(mimeType, body);
    }
    void didFail(int code, const QVariantMap& /*userInfo*/) override {
        if (answered_ || !job_) {
            return;
        }
        answered_ = true;
        job_->fail(jobError(code));
    }

private:
    // Already null when the dying job deletes its children, so a report made from stopLoading at
    // that point touches no job.
    QPointer<QWebEngineUrlRequestJob> job_;
    std::unique_ptr<VXURLProtocol> protocol_;
    bool answered_ = false;
};

class ProtocolHandler final : public QWebEngineUrlSchemeHandler {
public:
    ProtocolHandler(ProtocolFactory factory, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), factory_(std::move(factory)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* load = new JobLoad(job, factory_);
        load->start();
    }

private:
    ProtocolFactory factory_;
};

} // namespace

void installProtocol(QWebEngineProfile& profile, const QByteArray& scheme,
                     ProtocolFactory factory) {
    // The first handler of a scheme stays; a later factory for it is dropped.
    if (profile.urlSchemeHandler(scheme) != nullptr) {
        return;
    }
    profile.installUrlSchemeHandler(scheme, new ProtocolHandler(std::move(factory), &profile));
}

} // namespace web
