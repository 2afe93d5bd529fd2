#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/MemoryURLProtocol.h"
#include "platform/web/UrlSchemes.h"
#include "ui/common/ServiceHosts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace chatlog {

namespace {

QString hexEscape(char16_t c) {
    return QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
}

// The frame's own script, from the program's resources, read once.
const QString& frameScript() {
    static const QString script = [] {
        QFile file(QStringLiteral(":/chatlog/RichMessageFrame.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return script;
}

// A host as the configuration gives it ("host" or "host:port"), when it can stand in a
// content policy as it is.
bool isPlainHost(const QString& host) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    return plain.match(host).hasMatch();
}

} // namespace

QString richFrameLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out += u'"';
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'<':
        case u'>':
        case u'&':
        case u'\u2028':
        case u'\u2029':
            out += hexEscape(c);
            break;
        default:
            if (c < 0x20) {
                out += hexEscape(c);
            } else {
                out += qc;
            }
            break;
        }
    }
    out += u'"';
    return out;
}

QString richFrameContentPolicy() {
    QStringList pictures{QStringLiteral("data:"), QString::fromLatin1(web::kBundleScheme) + u':'};
    for (const QString& host : {ui::ServiceHosts::webHost(), ui::ServiceHosts::mediaHost()}) {
        if (isPlainHost(host)) {
            pictures << QStringLiteral("http://") + host << QStringLiteral("https://") + host;
        }
    }
    return QStringLiteral("default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval'; "
                          "style-src 'unsafe-inline' %1:; img-src %2; base-uri 'none'; "
                          "form-action 'none'")
        .arg(QString::fromLatin1(web::kBundleScheme), pictures.join(u' '));
}

QByteArray richFrameDocument(const QString& fragmentLiteral, const QString& nicknameHTML,
                             const QString& timestampHTML, const QString& flagsHTML) {
    QString document;
    document.reserve(fragmentLiteral.size() + frameScript().size() + 1024);
    document += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                               "<meta http-equiv=\"Content-Security-Policy\" content=\"");
    document += richFrameContentPolicy();
    document += QStringLiteral("\"><link rel=\"stylesheet\" type=\"text/css\" href=\"");
    document += web::bundleURL(QStringLiteral("chatlog/theme_messages.css"));
    document += QStringLiteral("\"></head><body class=\"mac\"><script>");
    document += frameScript();
    document += QStringLiteral("\nrichFrame(");
    document += fragmentLiteral;
    document += QStringLiteral(",{nickname:");
    document += richFrameLiteral(nicknameHTML);
    document += QStringLiteral(",timestamp:");
    document += richFrameLiteral(timestampHTML);
    document += QStringLiteral(",flags:");
    document += richFrameLiteral(flagsHTML);
    document += QStringLiteral("});</script></body></html>\n");
    return document.toUtf8();
}

bool isRichFrameDocument(const QUrl& url) {
    if (url.scheme().compare(QString::fromLatin1(web::kMemoryScheme), Qt::CaseInsensitive) != 0) {
        return false;
    }
    QString specifier = url.toString(QUrl::RemoveScheme | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                     QUrl::FullyEncoded);
    if (specifier.startsWith(QStringLiteral("//"))) {
        specifier.remove(0, 2);
    }
    const auto buffer = web::MemoryBuffers::lookup(specifier);
    return buffer && buffer->mimeType == QByteArrayLiteral("text/html");
}

} // namespace chatlog
