#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/MemoryURLProtocol.h"
#include "platform/web/UrlSchemes.h"
#include "support/html/PeerMarkup.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

#include <string>
#include <vector>

namespace chatlog {

namespace {

// Where the name, time and badges go: comments, which the cleaned markup never holds.
constexpr char kNicknameMark[] = "<!--quorvane:nickname-->";
constexpr char kTimestampMark[] = "<!--quorvane:timestamp-->";
constexpr char kFlagsMark[] = "<!--quorvane:flags-->";

} // namespace

RichFrameContent cleanRichFragment(const QString& fragment) {
    const std::vector<html::MarkupFill> fills{
        {"nickname", kNicknameMark}, {"timestamp", kTimestampMark}, {"flags", kFlagsMark}};
    const std::string markup = fragment.toStdString();
    const html::CleanedMarkup cleaned =
        html::cleanPeerMarkup(markup, peercontent::picturePlaces(), fills);
    return {QString::fromStdString(cleaned.body), QString::fromStdString(cleaned.styleSheet),
            QString::fromStdString(cleaned.text)};
}

QString richFrameContentPolicy() {
    const QString bundle = QString::fromLatin1(web::kBundleScheme) + u':';
    // Everything that default-src covers is named as well, for an engine that reads one of
    // them without the fallback.
    return QStringLiteral("default-src 'none'; script-src 'none'; style-src 'unsafe-inline' %1; "
                          "img-src %2; connect-src 'none'; font-src 'none'; media-src 'none'; "
                          "object-src 'none'; frame-src 'none'; child-src 'none'; "
                          "worker-src 'none'; manifest-src 'none'; base-uri 'none'; "
                          "form-action 'none'")
        .arg(bundle, peercontent::pictureSources());
}

QByteArray richFrameDocument(const RichFrameContent& content, const QString& nicknameHTML,
                             const QString& timestampHTML, const QString& flagsHTML) {
    QString body = content.body;
    body.replace(QLatin1String(kNicknameMark), nicknameHTML);
    body.replace(QLatin1String(kTimestampMark), timestampHTML);
    body.replace(QLatin1String(kFlagsMark), flagsHTML);
    QString document;
    document.reserve(body.size() + content.styleSheet.size() + 1024);
    document += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                               "<meta http-equiv=\"Content-Security-Policy\" content=\"");
    document += richFrameContentPolicy();
    document += QStringLiteral("\"><link rel=\"stylesheet\" type=\"text/css\" href=\"");
    document += web::bundleURL(QStringLiteral("chatlog/theme_messages.css"));
    document += QStringLiteral("\">");
    if (!content.styleSheet.isEmpty()) {
        document += QStringLiteral("<style>");
        document += content.styleSheet;
        document += QStringLiteral("</style>");
    }
    document += QStringLiteral("</head><body class=\"mac\">");
    document += body;
    document += QStringLiteral("</body></html>\n");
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
