/*
 * Builds and parses the query part of addresses. Parsing walks the text once with a single index,
 * cuts out one raw piece at a time, and hands key and value to VXString::URLdecode only after the
 * split, so an escaped separator or "=" stays part of its text.
 */
#include "ui/common/VXQuery.h"

#include "ui/common/VXString.h"

#include <QStringList>

namespace ui::VXQuery {

namespace {

bool IsSeparator(QChar ch) {
    return ch == QLatin1Char('&') || ch == QLatin1Char(';');
}

void SkipSpace(const QString& text, qsizetype& at) {
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
}

} // namespace

QString stringByAddingQueryDictionary(const QString& address,
                                      const std::vector<std::pair<QString, QString>>& pairs) {
    QStringList joined;
    for (const auto& [key, value] : pairs) {
        QString escaped = value;
        escaped.replace(QLatin1Char('?'), QStringLiteral("%3F"));
        escaped.replace(QLatin1Char('='), QStringLiteral("%3D"));
        joined.append(key + QLatin1Char('=') + escaped);
    }
    // For the address "a?x=1" and the pair k, "b=c" the result is "a?x=1&k=b%3Dc". With no pairs
    // the separator is still appended.
    const QLatin1Char separator(address.contains(QLatin1Char('?')) ? '&' : '?');
    return address + separator + joined.join(QLatin1Char('&'));
}

QueryContents queryContentsUsingEncoding(const QString& query,
                                         QStringConverter::Encoding encoding) {
    QueryContents contents;
    qsizetype at = 0;
    while (at < query.size()) {
        SkipSpace(query, at);
        const qsizetype start = at;
        // Only white space before a piece is dropped; in "a &b" the first key keeps its trailing
        // space.
        while (at < query.size() && !IsSeparator(query[at])) {
            ++at;
        }
        const QString piece = query.sliced(start, at - start);
        SkipSpace(query, at);
        while (at < query.size() && IsSeparator(query[at])) {
            ++at;
        }

        if (piece.isEmpty()) {
            continue;
        }
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() > 2) {
            continue;
        }
        const std::optional<QString> key = VXString::URLdecode(parts[0], encoding);
        if (!key) {
            continue;
        }
        // "a=1;a&b=" gives a the values "1" and nullopt, but b an empty text, because its "=" is
        // there.
        std::optional<QString> value;
        if (parts.size() == 2) {
            value = VXString::URLdecode(parts[1], encoding);
            if (!value) {
                continue;
            }
        }
        // The key is created only here, after both decodings, so a skipped piece leaves no entry
        // behind.
        contents[*key].push_back(std::move(value));
    }
    return contents;
}

} // namespace ui::VXQuery
