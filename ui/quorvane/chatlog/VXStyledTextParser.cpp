#include "ui/quorvane/chatlog/VXStyledTextParser.h"

#include "platform/web/BundleScheme.h"
#include "support/html/HTMLEntities.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/VXEmoticons.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace chatlog {

namespace {

inline bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Asked of every character: the ASCII ones are answered without a table.
inline bool isWhitespaceOrNewline(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        return u == u' ' || (u >= 0x09 && u <= 0x0D);
    }
    return c.isSpace() || isNewline(c);
}

// The web prefixes that make a word a link, in the order they are tried.
constexpr std::array<std::u16string_view, 4> kWebPrefixes = {u"http://", u"https://",
                                                             u"quorvane://", u"www."};

// Whether a word can begin with one of the web prefixes: most words cannot, and are passed
// over without a comparison.
bool mayBeWebLink(QChar first) {
    // "h", "q" or "w" in either case: setting the bit of lower case makes no other character
    // one of them.
    const char16_t lower = first.unicode() | 0x20;
    return lower == u'h' || lower == u'q' || lower == u'w';
}

// Whether the word begins with the prefix, letter case aside. Words in ASCII, nearly all of
// them, are compared here; any other is left to Qt's case folding.
bool startsWithIgnoringCase(QStringView word, QStringView prefix) {
    if (word.size() < prefix.size()) {
        return false;
    }
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 0x80) {
            return word.startsWith(prefix, Qt::CaseInsensitive);
        }
        const char16_t lower = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        if (lower != prefix[i].unicode()) {
            return false;
        }
    }
    return true;
}

// A bracketed group name is "[", at most 50 characters and "]".
constexpr qsizetype kMaxGroupRunLength = 52;

// Writes what the parser finds as nodes of an element.
struct NodeWriter {
    ui::DomNode& element;

    void text(QStringView piece) { element.appendChild(ui::DomNode::text(piece.toString())); }
    void link(QStringView shown, QStringView scheme, QStringView prefix, QStringView rest) {
        ui::DomNode& link = element.appendChild(ui::DomNode::element(QStringLiteral("a")));
        link.setInnerText(shown.toString());
        QString href = scheme.toString();
        href += prefix;
        href += rest;
        link.setAttribute(QStringLiteral("href"), href);
        link.setAttribute(QStringLiteral("rel"), QStringLiteral("external"));
    }
    void picture(const QString& url, QStringView code, const QString& side) {
        ui::DomNode& picture = element.appendChild(ui::DomNode::element(QStringLiteral("img")));
        picture.setAttribute(QStringLiteral("src"), VXStyledTextParser::emoticonSource(url));
        picture.setAttribute(QStringLiteral("alt"), code.toString());
        picture.setAttribute(QStringLiteral("width"), side);
        picture.setAttribute(QStringLiteral("height"), side);
    }
    void groupLink(const QString& name, std::size_t number) {
        ui::DomNode& span = element.appendChild(ui::DomNode::element(QStringLiteral("span")));
        ui::DomNode& link = span.appendChild(ui::DomNode::element(QStringLiteral("a")));
        link.setAttribute(QStringLiteral("href"), QStringLiteral("#"));
        link.setAttribute(QStringLiteral("data-action"), QStringLiteral("joinGroup"));
        link.setAttribute(QStringLiteral("data-link"), QString::number(number));
        link.setInnerText(u'[' + name + u']');
    }
    void lineBreak() { element.appendChild(ui::DomNode::element(QStringLiteral("br"))); }
};

// Characters appended to a text through a pointer, its room grown by doubling: a long message
// is written in small pieces, each of which would otherwise be a call into QString. The text
// is cut to what was written when the buffer goes.
class HTMLBuffer {
public:
    explicit HTMLBuffer(QString& text) : text_(text), used_(text.size()), capacity_(used_) {}
    ~HTMLBuffer() { text_.resize(used_); }
    HTMLBuffer(const HTMLBuffer&) = delete;
    HTMLBuffer& operator=(const HTMLBuffer&) = delete;

    void append(const QChar* from, qsizetype count) {
        if (count > 0) {
            std::memcpy(room(count), from, static_cast<std::size_t>(count) * sizeof(QChar));
            used_ += count;
        }
    }
    void append(QStringView text) { append(text.data(), text.size()); }
    // A literal of our own markup.
    template <std::size_t N>
    void append(const char16_t (&markup)[N]) {
        append(reinterpret_cast<const QChar*>(markup), static_cast<qsizetype>(N - 1));
    }
    void appendLatin1(std::string_view latin1) {
        QChar* at = room(static_cast<qsizetype>(latin1.size()));
        for (const char c : latin1) {
            *at++ = QChar::fromLatin1(c);
        }
        used_ += static_cast<qsizetype>(latin1.size());
    }

private:
    QChar* room(qsizetype count) {
        if (used_ + count > capacity_) {
            capacity_ = std::max(capacity_ * 2, used_ + count + 256);
            // Exactly this room: resizing alone would round it up once more.
            text_.reserve(capacity_);
            text_.resize(capacity_);
            base_ = text_.data();
        }
        return base_ + used_;
    }

    QString& text_;
    qsizetype used_ = 0;
    qsizetype capacity_ = 0;
    QChar* base_ = nullptr;
};

// Appends the text as the support library's HTML escaping writes it (ui::escapeHTML), without
// the trip through UTF-8 and back for every piece: the markup characters and the special set
// become their named references, everything else stays.
void appendEscaped(HTMLBuffer& out, QStringView text) {
    struct Table {
        std::span<const html::HTMLEntity> entities = html::HTMLShortEntityTable();
        std::array<std::string_view, 128> ascii{};
        std::array<bool, 128> asciiEscaped{};
        // The characters above ASCII that have a reference lie in this range.
        char16_t wideFirst = 0xFFFF;
        char16_t wideLast = 0;
    };
    static const Table table = [] {
        Table t;
        for (const html::HTMLEntity& entity : t.entities) {
            if (entity.character < t.ascii.size()) {
                t.ascii[entity.character] = entity.text;
                t.asciiEscaped[entity.character] = true;
            } else {
                t.wideFirst = std::min(t.wideFirst, entity.character);
                t.wideLast = std::max(t.wideLast, entity.character);
            }
        }
        return t;
    }();
    const QChar* const data = text.data();
    const qsizetype size = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i].unicode();
        std::string_view entity;
        if (unit < table.ascii.size()) {
            if (!table.asciiEscaped[unit]) {
                continue;
            }
            entity = table.ascii[unit];
        } else if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                QChar::isLowSurrogate(data[i + 1].unicode())) {
                // Beyond the special set, which names no character above U+FFFF.
                ++i;
                continue;
            }
            // Half a pair: the rest as the library has it, whatever it makes of that.
            out.append(data + run, i - run);
            out.append(ui::escapeHTML(text.mid(i).toString()));
            return;
        } else if (unit < table.wideFirst || unit > table.wideLast) {
            continue;
        } else {
            const auto found = std::lower_bound(
                table.entities.begin(), table.entities.end(), unit,
                [](const html::HTMLEntity& e, char16_t wanted) { return e.character < wanted; });
            if (found == table.entities.end() || found->character != unit) {
                continue;
            }
            entity = found->text;
        }
        out.append(data + run, i - run);
        out.appendLatin1(entity);
        run = i + 1;
    }
    out.append(data + run, size - run);
}

// Writes what the parser finds straight into the element's HTML: the markup of the nodes
// NodeWriter would make, every piece of the message escaped. A long message makes thousands
// of nodes, and this is many times quicker than making them and writing them out.
struct HTMLWriter {
    explicit HTMLWriter(QString& html) : out(html) {}

    HTMLBuffer out;
    // Anything but text written.
    bool markup = false;
    // The markup before the "alt" text, by the address's characters, which stay where they are
    // while urls holds them.
    std::vector<std::pair<const QChar*, QString>> pictureOpenings;
    std::vector<QString> urls;
    QString pictureClosing;

    void text(QStringView piece) { appendEscaped(out, piece); }
    void link(QStringView shown, QStringView scheme, QStringView prefix, QStringView rest) {
        markup = true;
        out.append(u"<a href=\"");
        appendEscaped(out, scheme);
        appendEscaped(out, prefix);
        appendEscaped(out, rest);
        out.append(u"\" rel=\"external\">");
        appendEscaped(out, shown);
        out.append(u"</a>");
    }
    void picture(const QString& url, QStringView code, const QString& side) {
        markup = true;
        // A message of many pictures has few different ones: each one's markup is made once,
        // found again by the table's text of its address.
        auto opening =
            std::find_if(pictureOpenings.begin(), pictureOpenings.end(),
                         [&](const auto& entry) { return entry.first == url.constData(); });
        if (opening == pictureOpenings.end()) {
            QString made;
            {
                HTMLBuffer buffer(made);
                buffer.append(u"<img src=\"");
                appendEscaped(buffer, VXStyledTextParser::emoticonSource(url));
                buffer.append(u"\" alt=\"");
            }
            pictureOpenings.emplace_back(url.constData(), std::move(made));
            urls.push_back(url);
            opening = pictureOpenings.end() - 1;
        }
        if (pictureClosing.isEmpty()) {
            pictureClosing = QStringLiteral("\" width=\"") + side + QStringLiteral("\" height=\"") +
                             side + QStringLiteral("\">");
        }
        out.append(opening->second);
        appendEscaped(out, code);
        out.append(pictureClosing);
    }
    void groupLink(const QString& name, std::size_t number) {
        markup = true;
        out.append(u"<span><a href=\"#\" data-action=\"joinGroup\" data-link=\"");
        out.append(QString::number(number));
        out.append(u"\">[");
        appendEscaped(out, name);
        out.append(u"]</a></span>");
    }
    void lineBreak() {
        markup = true;
        out.append(u"<br>");
    }
};

} // namespace

ShownMessageText shownMessageText(std::string_view payload, std::size_t maxBytes) {
    const std::size_t reach = std::min(payload.size(), maxBytes);
    const void* nul = reach > 0 ? std::memchr(payload.data(), 0, reach) : nullptr;
    std::size_t end = nul != nullptr
                          ? static_cast<std::size_t>(static_cast<const char*>(nul) - payload.data())
                          : reach;
    // A NUL just at the limit ends the text there; anything else past it is cut off.
    const bool cut = nul == nullptr && payload.size() > maxBytes && payload[maxBytes] != '\0';
    if (cut) {
        // Back to the first byte of the character the limit falls in (at most three bytes).
        const std::size_t floor = end >= 3 ? end - 3 : 0;
        while (end > floor && (static_cast<unsigned char>(payload[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(payload.data(), static_cast<qsizetype>(end)));
    if (decoder.hasError()) {
        return {QStringLiteral("<INVALID STRING>"), false};
    }
    return {std::move(text), cut};
}

QString VXStyledTextParser::emoticonSource(const QString& imageURL) {
    const QString name = bundleResourceName(imageURL);
    return name.isEmpty() ? imageURL : web::bundleURL(QStringLiteral("images/") + name);
}

template <class Writer>
void VXStyledTextParser::parse(const QString& text, Writer& writer) {
    const qsizetype length = text.size();
    qsizetype pos = 0;
    qsizetype pending = 0;
    const auto writePending = [&](qsizetype upTo) {
        if (upTo > pending) {
            writer.text(QStringView(text).mid(pending, upTo - pending));
        }
    };
    // Every picture has the same size.
    const QString side = QString::number(static_cast<int>(smileySize));

    // The first delimiter at or after the last scan's start. A group link can move pos into
    // the middle of a word; the delimiter found for that word still holds, so no character is
    // scanned twice.
    qsizetype w = -1;
    // The first "]" at or after the last search's start, or the length when there is none.
    // A "[" before it has no other "]" to find, so the text is searched for "]" once from
    // start to end however many "[" it holds.
    qsizetype nextClose = -1;
    const auto* const data = reinterpret_cast<const char16_t*>(text.constData());
    VXEmoticons& emoticons = VXEmoticons::instance();
    while (pos < length) {
        // 1. The word and its core.
        if (w < pos) {
            w = pos;
            while (w < length) {
                const char16_t c = data[w];
                // Printable ASCII first: most characters of most messages.
                if ((c > u' ' && c < 0x7F) || !isWhitespaceOrNewline(QChar(c))) {
                    ++w;
                } else {
                    break;
                }
            }
        }
        const bool delimited = w < length;
        qsizetype wordLength = delimited ? w + 1 - pos : length - pos;
        const qsizetype coreLength = delimited ? w - pos : length - pos;
        const QStringView core = QStringView(text).mid(pos, coreLength);

        // 2. Web link.
        if (parseURLs && coreLength > 0 && mayBeWebLink(core.front())) {
            for (const std::u16string_view prefix : kWebPrefixes) {
                const QStringView p(prefix.data(), static_cast<qsizetype>(prefix.size()));
                if (startsWithIgnoringCase(core, p)) {
                    writePending(pos);
                    // The address: the prefix in lower case (with "http://" before "www.")
                    // and the rest of the word as written.
                    writer.link(core, p == u"www." ? QStringView(u"http://") : QStringView(), p,
                                core.mid(p.size()));
                    pending = pos + coreLength;
                    break;
                }
            }
        }

        // 3. Emoticon.
        if (parseEmoticons && coreLength >= VXEmoticons::kMinCodeLength &&
            coreLength <= VXEmoticons::kMaxCodeLength && emoticons.mayBeginCode(data[pos])) {
            const QString url = emoticons.imageURLForCode(core);
            if (!url.isEmpty()) {
                writePending(pos);
                writer.picture(url, core, side);
                pending = pos + coreLength;
            }
        }

        // 4. Group name in brackets.
        if (parseGroupNames && data[pos] == u'[') {
            if (nextClose < pos) {
                nextClose = text.indexOf(u']', pos);
                if (nextClose < 0) {
                    nextClose = length;
                }
            }
            const qsizetype b = nextClose;
            const qsizetype runLength = b + 1 - pos;
            if (b < length && runLength >= 2 && runLength <= kMaxGroupRunLength) {
                QString name = text.mid(pos, runLength);
                name.remove(u'[');
                name.remove(u']');
                name = name.trimmed();
                if (!name.isEmpty()) {
                    writePending(pos);
                    writer.groupLink(name, groupNames_.size());
                    groupNames_.push_back(name);
                    pending = b + 1;
                    pos = b + 1;
                    continue;
                }
            }
        }

        // 5. Line break.
        if (parseLineBreaks && delimited && isNewline(QChar(data[w]))) {
            writePending(w);
            writer.lineBreak();
            if (data[w] == u'\r' && w + 1 < length && data[w + 1] == u'\n') {
                ++wordLength;
            }
            pending = pos + wordLength;
        }

        // 6. Next word.
        pos += wordLength;
    }
    writePending(length);
}

void VXStyledTextParser::parseText(const QString& text, ui::DomNode& element) {
    NodeWriter writer{element};
    parse(text, writer);
}

bool VXStyledTextParser::parseText(const QString& text, QString& html) {
    bool markup = false;
    {
        HTMLWriter writer(html);
        parse(text, writer);
        markup = writer.markup;
    }
    return markup;
}

} // namespace chatlog
