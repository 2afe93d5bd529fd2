#include "ui/quorvane/chatlog/RichMessageFragment.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace chatlog {

QByteArray richMessageHTMLPart(const QByteArray& payload, std::size_t imageLength) {
    if (imageLength >= static_cast<std::size_t>(payload.size())) {
        return payload;
    }
    return payload.mid(static_cast<qsizetype>(imageLength));
}

QString withoutForms(QString html) {
    // A tag name ends at white space, "/" or ">"; a tag cut off by the end of the text is one
    // the parser drops, so it goes too.
    static const QRegularExpression formTag(
        QStringLiteral("<\\s*/?\\s*form(?=[\\s/>]|$)[^>]*(>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (;;) {
        const qsizetype before = html.size();
        html.remove(formTag);
        if (html.size() == before) {
            return html;
        }
    }
}

QString richMessageFragment(const QByteArray& htmlPart) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(htmlPart);
    if (decoder.hasError()) {
        return {};
    }
    return withoutForms(text);
}

} // namespace chatlog
