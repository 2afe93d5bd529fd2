/*
 * Turns a peer's HTML fragment into the finished document of its frame. cleanRichFragment runs the
 * cleaner, which leaves marks in the body where the name, time and badges go; richFrameFields
 * looks for those marks, and richFrameDocument fills them in a copy and wraps the result with the
 * content policy, script and styles. The policy admits the script by a hash of its text, so the
 * document and the hash both take it from richFrameMeasuringScript. isRichFrameDocument works
 * apart from these, on an address alone.
 */
#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/MemoryURLProtocol.h"
#include "platform/web/UrlSchemes.h"
#include "support/html/PeerMarkup.h"
#include "ui/quorvane/peercontent/PeerContentPolicy.h"

#include <QCryptographicHash>
#include <QStringList>

#include <string>
#include <vector>

namespace chatlog {

namespace {

// Where the name, time and badges go: comments, which the cleaned markup never holds.
constexpr char kNicknameMark[] = "<!--quorvane:nickname-->";
constexpr char kTimestampMark[] = "<!--quorvane:timestamp-->";
constexpr char kFlagsMark[] = "<!--quorvane:flags-->";

} // namespace

// `last` starts at -1, which no height equals, so the first observation is reported; after that
// only changes are, rounded up (20.2 goes as 21). `closest` finds the link when the click lands on
// an element inside it, such as a picture.
const QString& richFrameMeasuringScript() {
    // Everything it uses is taken before the peer's markup is parsed: an element named after
    // a property of the document or window cannot stand in for it later. Heights go as
    // numbers, a link click as the address the user clicked; the log checks both.
    static const QString script =
        QStringLiteral("(function(){var root=document.documentElement,up=parent,last=-1;"
                       "function tell(){var h=Math.ceil(root.getBoundingClientRect().height);"
                       "if(h!==last){last=h;up.postMessage(h,'*');}}"
                       "new ResizeObserver(tell).observe(root);"
                       "addEventListener('click',function(e){var t=e.target;"
                       "var a=e.isTrusted&&t&&t.closest?t.closest('a[href]'):null;"
                       "if(a)up.postMessage({link:a.href},'*');},true);})();");
    return script;
}

// The single quotes belong to the policy's syntax for a hash. The browser hashes everything
// between the script tags, so even a line break added there in richFrameDocument would stop the
// script from running.
const QString& richFrameMeasuringScriptHash() {
    static const QString hash =
        QStringLiteral("'sha256-") +
        QString::fromLatin1(QCryptographicHash::hash(richFrameMeasuringScript().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toBase64()) +
        u'\'';
    return hash;
}

// richFrameDocument leaves the content's own marks in place, so this gives the same answer before
// and after a document is made.
RichFrameFields richFrameFields(const RichFrameContent& content) {
    return {content.body.contains(QLatin1String(kNicknameMark)),
            content.body.contains(QLatin1String(kTimestampMark)),
            content.body.contains(QLatin1String(kFlagsMark))};
}

RichFrameContent cleanRichFragment(const QString& fragment) {
    const std::vector<html::MarkupFill> fills{
        {"nickname", kNicknameMark}, {"timestamp", kTimestampMark}, {"flags", kFlagsMark}};
    const std::string markup = fragment.toStdString();
    const html::CleanedMarkup cleaned =
        html::cleanPeerMarkup(markup, peercontent::picturePlaces(), fills);
    // The three texts have the same type and go in by position, in the order RichFrameContent
    // declares them: a swap would still compile.
    return {QString::fromStdString(cleaned.body), QString::fromStdString(cleaned.styleSheet),
            QString::fromStdString(cleaned.text)};
}

// The three arguments are put in together in one pass, so a "%" inside one of them is not taken
// for a place marker. The result goes into a double-quoted attribute and so must hold no double
// quote.
QString richFrameContentPolicy() {
    const QString bundle = QString::fromLatin1(web::kBundleScheme) + u':';
    // Everything that default-src covers is named as well, for an engine that reads one of
    // them without the fallback.
    return QStringLiteral("default-src 'none'; script-src %3; style-src 'unsafe-inline' %1; "
                          "img-src %2; connect-src 'none'; font-src 'none'; media-src 'none'; "
                          "object-src 'none'; frame-src 'none'; child-src 'none'; "
                          "worker-src 'none'; manifest-src 'none'; base-uri 'none'; "
                          "form-action 'none'")
        .arg(bundle, peercontent::pictureSources(), richFrameMeasuringScriptHash());
}

QByteArray richFrameDocument(const RichFrameContent& content, const QString& nicknameHTML,
                             const QString& timestampHTML, const QString& flagsHTML) {
    QString body = content.body;
    // The pieces go in one after another, so each one is itself searched for the marks still to
    // come: the HTML passed in must not contain a mark.
    body.replace(QLatin1String(kNicknameMark), nicknameHTML);
    body.replace(QLatin1String(kTimestampMark), timestampHTML);
    body.replace(QLatin1String(kFlagsMark), flagsHTML);
    QString document;
    document.reserve(body.size() + content.styleSheet.size() + 1024);
    document += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                               "<meta http-equiv=\"Content-Security-Policy\" content=\"");
    // A policy in a meta element governs only what follows it, so it has to stay ahead of the
    // script, the styles and the body.
    document += richFrameContentPolicy();
    document += QStringLiteral("\"><script>");
    // Placed before the style sheet link, since an inline script after one waits until the sheet
    // has loaded. The body does not exist yet, but the root element that the script observes does.
    document += richFrameMeasuringScript();
    document += QStringLiteral("</script><link rel=\"stylesheet\" type=\"text/css\" href=\"");
    document += web::bundleURL(QStringLiteral("chatlog/theme_messages.css"));
    document += QStringLiteral("\">");
    // After the theme's sheet, so that the message's rules win where both are equally specific.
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
    // Reduces the address to the key the memory store is asked for: what follows the scheme as
    // "//abc" becomes "abc". A query or fragment does not change which document is meant.
    QString specifier = url.toString(QUrl::RemoveScheme | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                     QUrl::FullyEncoded);
    if (specifier.startsWith(QStringLiteral("//"))) {
        specifier.remove(0, 2);
    }
    // A document made when asked is one too, whether it is kept now or not.
    const auto type = web::MemoryBuffers::typeOf(specifier);
    return type && *type == QByteArrayLiteral("text/html");
}

} // namespace chatlog
