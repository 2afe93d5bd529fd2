#include "ui/quorvane/chatlog/VXStyledTextParser.h"

#include "platform/web/BundleScheme.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/VXEmoticons.h"

#include <algorithm>
#include <array>

namespace chatlog {

namespace {

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isWhitespaceOrNewline(QChar c) {
    return c.isSpace() || isNewline(c);
}

// The web prefixes that make a word a link, in the order they are tried.
constexpr std::array<const char16_t*, 4> kWebPrefixes = {u"http://", u"https://", u"quorvane://",
                                                         u"www."};

// A bracketed group name is "[", at most 50 characters and "]": no "]" further away can close
// one, so the search for it stops there and a text full of "[" stays linear.
constexpr qsizetype kMaxGroupRunLength = 52;

} // namespace

QString VXStyledTextParser::emoticonSource(const QString& imageURL) {
    const QString name = bundleResourceName(imageURL);
    return name.isEmpty() ? imageURL : web::bundleURL(QStringLiteral("images/") + name);
}

void VXStyledTextParser::parseText(const QString& text, ui::DomNode& element) {
    const qsizetype length = text.size();
    qsizetype pos = 0;
    qsizetype pending = 0;
    const auto writePending = [&](qsizetype upTo) {
        if (upTo > pending) {
            element.appendChild(ui::DomNode::text(text.mid(pending, upTo - pending)));
        }
    };

    // The first delimiter at or after the last scan's start. A group link can move pos into
    // the middle of a word; the delimiter found for that word still holds, so no character is
    // scanned twice.
    qsizetype w = -1;
    while (pos < length) {
        // 1. The word and its core.
        if (w < pos) {
            w = pos;
            while (w < length && !isWhitespaceOrNewline(text[w])) {
                ++w;
            }
        }
        const bool delimited = w < length;
        qsizetype wordLength = delimited ? w + 1 - pos : length - pos;
        const qsizetype coreLength = delimited ? w - pos : length - pos;
        const QStringView core = QStringView(text).mid(pos, coreLength);

        // 2. Web link.
        if (parseURLs) {
            for (const char16_t* prefix : kWebPrefixes) {
                const QString p = QString::fromUtf16(prefix);
                if (core.startsWith(p, Qt::CaseInsensitive)) {
                    writePending(pos);
                    QString href = p + core.mid(p.size()).toString();
                    if (p == u"www.") {
                        href.prepend(QStringLiteral("http://"));
                    }
                    ui::DomNode& link =
                        element.appendChild(ui::DomNode::element(QStringLiteral("a")));
                    link.setInnerText(core.toString());
                    link.setAttribute(QStringLiteral("href"), href);
                    link.setAttribute(QStringLiteral("rel"), QStringLiteral("external"));
                    pending = pos + coreLength;
                    break;
                }
            }
        }

        // 3. Emoticon.
        if (parseEmoticons && coreLength >= VXEmoticons::kMinCodeLength &&
            coreLength <= VXEmoticons::kMaxCodeLength) {
            const QString code = core.toString();
            const QString url = VXEmoticons::instance().imageURLForCode(code);
            if (!url.isEmpty()) {
                writePending(pos);
                ui::DomNode& picture =
                    element.appendChild(ui::DomNode::element(QStringLiteral("img")));
                picture.setAttribute(QStringLiteral("src"), emoticonSource(url));
                picture.setAttribute(QStringLiteral("alt"), code);
                const QString side = QString::number(static_cast<int>(smileySize));
                picture.setAttribute(QStringLiteral("width"), side);
                picture.setAttribute(QStringLiteral("height"), side);
                pending = pos + coreLength;
            }
        }

        // 4. Group name in brackets.
        if (parseGroupNames && text[pos] == u'[') {
            const QStringView run =
                QStringView(text).mid(pos, std::min(kMaxGroupRunLength, length - pos));
            const qsizetype found = run.indexOf(u']');
            const qsizetype b = found < 0 ? -1 : pos + found;
            const qsizetype runLength = b < 0 ? 0 : b + 1 - pos;
            if (b >= 0 && runLength >= 2 && runLength <= 52) {
                QString name = text.mid(pos, runLength);
                name.remove(u'[');
                name.remove(u']');
                name = name.trimmed();
                if (!name.isEmpty()) {
                    writePending(pos);
                    ui::DomNode& span =
                        element.appendChild(ui::DomNode::element(QStringLiteral("span")));
                    ui::DomNode& link = span.appendChild(ui::DomNode::element(QStringLiteral("a")));
                    link.setAttribute(QStringLiteral("href"), QStringLiteral("#"));
                    link.setAttribute(QStringLiteral("data-action"), QStringLiteral("joinGroup"));
                    link.setAttribute(QStringLiteral("data-link"),
                                      QString::number(groupNames_.size()));
                    link.setInnerText(u'[' + name + u']');
                    groupNames_.push_back(name);
                    pending = b + 1;
                    pos = b + 1;
                    continue;
                }
            }
        }

        // 5. Line break.
        if (parseLineBreaks && delimited && isNewline(text[w])) {
            writePending(w);
            element.appendChild(ui::DomNode::element(QStringLiteral("br")));
            if (text[w] == u'\r' && w + 1 < length && text[w + 1] == u'\n') {
                ++wordLength;
            }
            pending = pos + wordLength;
        }

        // 6. Next word.
        pos += wordLength;
    }
    writePending(length);
}

} // namespace chatlog
