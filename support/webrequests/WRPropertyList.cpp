/*
 * Turns an ordered list of keys and typed values into an XML property list and back. The writer
 * picks the element by the value's type and falls back to Base64 for text that XML can't carry;
 * the reader makes the same kind of text value from both forms, so a caller sees no difference.
 * Reading is one forward pass that holds a key until its value comes. It gives all the entries or
 * none: an element outside the flat format ends it at once.
 */
#include "support/webrequests/WRPropertyList.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>

namespace webrequests {
namespace {

// Whether an XML document carries the bytes unchanged as text: UTF-8 that reads back to the
// very same bytes, without control characters other than the tab (a reader refuses them or
// turns a carriage return into a line feed) and without the two non-characters U+FFFE and
// U+FFFF.
bool isXmlText(const std::string& bytes) {
    // Decoding replaces malformed UTF-8 with U+FFFD, so such bytes don't survive the way back. The
    // single byte E9, for one, comes back as three bytes and is refused.
    const QString text = QString::fromStdString(bytes);
    if (text.toStdString() != bytes) {
        return false;
    }
    // Goes by UTF-16 units; the surrogate pairs of characters beyond U+FFFF pass.
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0xfffe || c.unicode() == 0xffff) {
            return false;
        }
    }
    return true;
}

} // namespace

WRPropertyList::Value WRPropertyList::Value::string(std::string text) {
    Value value;
    value.text = std::move(text);
    return value;
}

WRPropertyList::Value WRPropertyList::Value::number(double real) {
    Value value;
    value.type = Type::Real;
    value.real = real;
    return value;
}

WRPropertyList::Value WRPropertyList::Value::whole(long long integer) {
    Value value;
    value.type = Type::Integer;
    value.integer = integer;
    return value;
}

std::string WRPropertyList::Value::toText() const {
    char buffer[64] = {};
    switch (type) {
    case Type::String:
        return text;
    case Type::Real: {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, real);
        return ec == std::errc() ? std::string(buffer, end) : std::string("0");
    }
    case Type::Integer: {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, integer);
        return ec == std::errc() ? std::string(buffer, end) : std::string("0");
    }
    }
    return {};
}

std::string WRPropertyList::write(const Entries& entries) {
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    // A negative indent means tabs, here one for each level.
    writer.setAutoFormattingIndent(-1);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("plist"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("dict"));
    // Entries go out in list order, repeated keys included. Only values have the Base64 way out,
    // so a key must itself be text that XML can carry.
    for (const auto& [key, value] : entries) {
        writer.writeTextElement(QStringLiteral("key"), QString::fromStdString(key));
        switch (value.type) {
        case Value::Type::String:
            if (isXmlText(value.text)) {
                writer.writeTextElement(QStringLiteral("string"),
                                        QString::fromStdString(value.text));
            } else {
                // Other bytes (a header's ISO Latin 1 text) as they are, in Base64.
                const QByteArray bytes(value.text.data(), qsizetype(value.text.size()));
                writer.writeTextElement(QStringLiteral("data"),
                                        QString::fromLatin1(bytes.toBase64()));
            }
            break;
        case Value::Type::Real:
            writer.writeTextElement(QStringLiteral("real"), QString::fromStdString(value.toText()));
            break;
        case Value::Type::Integer:
            writer.writeTextElement(QStringLiteral("integer"),
                                    QString::fromStdString(value.toText()));
            break;
        }
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return out.toStdString();
}

// The key variable is the state between elements: set by a key element, used up by the value after
// it.
std::optional<WRPropertyList::Entries> WRPropertyList::read(const std::string& document) {
    QXmlStreamReader reader(QByteArray::fromStdString(document));
    Entries entries;
    bool inDictionary = false;
    bool sawPlist = false;
    std::optional<std::string> key;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // End tags, white space and comments between elements carry nothing here; the text of an
        // element is fetched with readElementText() once its start is seen.
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringView name = reader.name();
        if (name == u"plist") {
            sawPlist = true;
        } else if (name == u"dict") {
            // Needs the plist element first and allows one dictionary in the document; a second
            // one is refused even if it isn't nested.
            if (!sawPlist || inDictionary) {
                return std::nullopt; // nested dictionaries are not ours
            }
            inDictionary = true;
        } else if (!inDictionary) {
            return std::nullopt;
        } else if (name == u"key") {
            key = reader.readElementText().toStdString();
        } else if (key) {
            // A child element inside a value puts the reader into its error state, which ends the
            // loop and is caught by the check after it.
            const std::string text = reader.readElementText().toStdString();
            if (name == u"string") {
                entries.emplace_back(*key, Value::string(text));
            } else if (name == u"data") {
                QByteArray base64 = QByteArray::fromStdString(text);
                // Base64 in a property list may be broken into indented lines, and the strict
                // decoding below would refuse that white space.
                base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
                const QByteArray::FromBase64Result bytes =
                    QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
                if (!bytes) {
                    return std::nullopt;
                }
                entries.emplace_back(*key, Value::string(bytes.decoded.toStdString()));
            } else if (name == u"real") {
                double real = 0;
                const auto [end, ec] =
                    std::from_chars(text.data(), text.data() + text.size(), real);
                // The whole text must be the number, so "1.5x" is refused. Infinities and NaN,
                // which from_chars does parse, are refused too.
                if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(real)) {
                    return std::nullopt;
                }
                entries.emplace_back(*key, Value::number(real));
            } else if (name == u"integer") {
                long long integer = 0;
                const auto [end, ec] =
                    std::from_chars(text.data(), text.data() + text.size(), integer);
                // A number too large for long long sets the error code and so refuses the document
                // instead of being clipped.
                if (ec != std::errc() || end != text.data() + text.size()) {
                    return std::nullopt;
                }
                entries.emplace_back(*key, Value::whole(integer));
            } else {
                return std::nullopt;
            }
            // The next value needs a key of its own.
            key.reset();
        } else {
            return std::nullopt;
        }
    }
    // Malformed or cut-off XML shows up only here, so entries gathered before the error are
    // dropped. An empty dictionary is valid and gives an empty list.
    if (reader.hasError() || !inDictionary) {
        return std::nullopt;
    }
    return entries;
}

} // namespace webrequests
