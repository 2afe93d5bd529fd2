/*
 * Looks up the interface's texts by key. The list from LocalizedStringTable() is turned into a
 * hash on the first lookup, and both forms of LocalizedString() end in that hash, differing only
 * in the text they fall back on. FormatLocalizedInt() works on the text found, as a separate step.
 */
#include "ui/common/LocalizedStrings.h"

#include <QHash>
#include <QLatin1StringView>

namespace ui {

namespace {

const QHash<QByteArray, QString>& Table() {
    // Built once on first use; the table never changes while the program runs.
    static const QHash<QByteArray, QString> table = [] {
        QHash<QByteArray, QString> byKey;
        for (const LocalizedEntry& entry : LocalizedStringTable()) {
            // insert() replaces an earlier entry with the same key, so of two equal keys the later
            // one in the table would win.
            byKey.insert(QByteArray(entry.key), QString::fromUtf8(entry.text));
        }
        return byKey;
    }();
    return table;
}

} // namespace

QString LocalizedString(const char* key) {
    if (key == nullptr) {
        return {};
    }
    // The key doubles as the fallback text, which suits keys that are themselves the English text.
    return LocalizedString(key, key);
}

QString LocalizedString(const char* key, const char* english) {
    if (key != nullptr) {
        const auto& table = Table();
        // Wraps the caller's characters without copying them. That is enough because the wrapper
        // is gone when the lookup ends, and the hash holds keys of its own.
        const auto found = table.constFind(QByteArray::fromRawData(key, qstrlen(key)));
        if (found != table.cend()) {
            return *found;
        }
    }
    // Also reached with a null key, which skips the table and gives the fallback.
    return english != nullptr ? QString::fromUtf8(english) : QString();
}

QString FormatLocalizedInt(const QString& text, long long number) {
    QString result = text;
    // With 5, "%d minutes ago" becomes "5 minutes ago". A text without the marker comes back
    // unchanged, and a second marker would stay as it is.
    const qsizetype at = result.indexOf(QLatin1StringView("%d"));
    if (at >= 0) {
        result.replace(at, 2, QString::number(number));
    }
    return result;
}

} // namespace ui
