#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/MemoryURLProtocol.h"
#include "platform/web/UrlSchemes.h"
#include "ui/quorvane/chatlog/PeerContentGuard.h"

#include <QFile>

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
    return peerContentPolicy(false);
}

QByteArray richFrameDocument(const QString& fragmentLiteral, const QString& nicknameHTML,
                             const QString& timestampHTML, const QString& flagsHTML) {
    QString document;
    document.reserve(fragmentLiteral.size() + frameScript().size() + 1024);
    document += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">");
    // First, before anything of the peer's can run.
    document += peerContentGuardHead(false);
    document += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"");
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
