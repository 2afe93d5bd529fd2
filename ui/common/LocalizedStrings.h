#pragma once

#include <QString>

#include <span>

namespace ui {

// One entry of the application's text table: the key the code looks a text up by, and the
// English text shown for it.
struct LocalizedEntry {
    const char* key = nullptr;
    const char* text = nullptr;
};

// Every text of the user interface, in English (LocalizedStringTable.cpp).
[[nodiscard]] std::span<const LocalizedEntry> LocalizedStringTable();

// The table's text for the key; the key itself when the table has none (most keys are the
// English text already). Main thread only.
[[nodiscard]] QString LocalizedString(const char* key);

// The table's text for the key; the given English text when the table has none.
[[nodiscard]] QString LocalizedString(const char* key, const char* english);

// The text with its first "%d" replaced by the number, in plain digits whatever the locale.
// Texts come from our own table, so the number is never read as a printf argument.
[[nodiscard]] QString FormatLocalizedInt(const QString& text, long long number);

} // namespace ui
