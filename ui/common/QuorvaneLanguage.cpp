/*
 * Knows the supported languages by their numeric ids and works out which of them is the system's.
 * One constant table serves the names, the matching of system language codes and the country
 * codes. The device language is worked out once from the system's preferred languages and then
 * kept, and the sorting relies on it: compare() puts it first, then English, then Arabic, and the
 * rest by name.
 */
#include "ui/common/QuorvaneLanguage.h"

#include <QLocale>

#include <array>

namespace ui {

namespace {

constexpr std::int64_t kEnglish = 1;
constexpr std::int64_t kArabic = 14;

// The id is the key that the rest of the program uses, and the texts are UTF-8 literals that live
// as long as the program. A row whose system code is null can be listed and named but is never
// found as the device language.
struct Row {
    std::int64_t id;
    const char* name;
    // The system's code for it; null where the system has none of its own.
    const char* systemCode;
    const char* country;
};

constexpr std::array<Row, 36> kTable{{
    {1, "English", "en", "GB"},
    {3, "Deutsch", "de", "DE"},
    {4, "Español (España)", "es", "ES"},
    {6, "Français", "fr", "FR"},
    {10, "Polski", "pl", "PL"},
    {11, "简体中文", "zh-hans", "CN"},
    {12, "Русский", "ru", "RU"},
    {13, "Italiano", "it", "IT"},
    {14, "العربية", "ar", "AE"},
    {15, "فارسی", "fa", "IR"},
    {16, "Ελληνικά", "el", "GR"},
    {17, "Português", "pt", "PT"},
    {18, "हिंदी", "hi", "IN"},
    {19, "日本語", "ja", "JP"},
    {20, "Español (Latinoamericano)", nullptr, "MX"},
    {21, "Slovenský", "sk", "SK"},
    {22, "Čeština", "cs", "CZ"},
    {24, "Dansk", "da", "DK"},
    {25, "Suomi", "fi", "FI"},
    {27, "Magyar", "hu", "HU"},
    {28, "Bahasa Indonesia", "id", "ID"},
    {29, "Melayu", "ms", "MY"},
    {30, "Nederlands", "nl", "NL"},
    {31, "Norsk", "no", "NO"},
    {32, "Svenska", "sv", "SE"},
    {33, "ไทย", "th", "TH"},
    {34, "Türkçe", "tr", "TR"},
    {35, "Tiếng Việt", "vi", "VN"},
    {36, "한국어", "ko", "KR"},
    {37, "Português (Brasileiro)", nullptr, "BR"},
    {39, "Eesti", "et", "EE"},
    {41, "Қазақ", "kk", "KZ"},
    {42, "Latviešu", "lv", "LV"},
    {43, "Lietuvių", "lt", "LT"},
    {44, "Українська", "uk", "UA"},
    {45, "Български", "bg", "BG"},
}};

// Main thread only, like everything that shows languages.
std::optional<QStringList>& preferredForTesting() {
    // No value means that the system is asked. An empty list is a value too, and leads to English.
    static std::optional<QStringList> preferred;
    return preferred;
}

std::int64_t& keptDeviceLanguage() {
    // 0 stands for not worked out yet. No row has that id, and deviceLanguageFor() does not return
    // it.
    static std::int64_t id = 0;
    return id;
}

// Where a language stands before the sorting by name.
int rank(std::int64_t id) {
    // Tested first, so a device language that is English or Arabic takes rank 0 and its own rank
    // stays unused. With German as the device language the order is German, English, Arabic, then
    // the others.
    if (id == QuorvaneLanguage::deviceLanguageID()) {
        return 0;
    }
    if (id == kEnglish) {
        return 1;
    }
    return id == kArabic ? 2 : 3;
}

} // namespace

const QMap<QString, QString>& QuorvaneLanguage::languages() {
    static const QMap<QString, QString> table = [] {
        QMap<QString, QString> out;
        for (const Row& row : kTable) {
            // The keys are the ids as decimal text, so the map runs in text order and not by
            // number: "10" comes before "3".
            out.insert(QString::number(row.id), QString::fromUtf8(row.name));
        }
        return out;
    }();
    return table;
}

// The user's order of preference decides: all forms of the first entry are tried before the second
// is looked at. English is the answer when no entry matches, an empty list included, so the result
// is always an id from the table.
std::int64_t QuorvaneLanguage::deviceLanguageFor(const QStringList& preferred) {
    const auto idOf = [](const QString& code) -> std::int64_t {
        for (const Row& row : kTable) {
            if (row.systemCode != nullptr && code == QLatin1String(row.systemCode)) {
                return row.id;
            }
        }
        return 0;
    };
    // The system names its languages with a region ("de-DE", "pt_BR") or a script and a region
    // ("zh-Hans-CN"); our codes are mostly the bare language. Each entry in turn: the entry as
    // it stands, then its language part, then the language and script ("zh-hans").
    for (const QString& entry : preferred) {
        // Brings the entry into the form of the table's codes, which are lower case with "-":
        // "pt_BR" becomes "pt-br".
        QString tag = entry.toLower();
        tag.replace(u'_', u'-');
        const QStringList parts = tag.split(u'-');
        // "zh-Hans-CN" is tried as "zh-hans-cn", then "zh", then "zh-hans", which gives 11.
        // "pt_BR" is tried as "pt-br" and then matches "pt", giving 17. split() returns at least
        // one part even for an empty entry, so first() has something to return.
        for (const QString& code : {tag, parts.first(), parts.mid(0, 2).join(u'-')}) {
            if (const std::int64_t id = idOf(code); id != 0) {
                return id;
            }
        }
    }
    return kEnglish;
}

std::int64_t QuorvaneLanguage::deviceLanguage() {
    const std::optional<QStringList>& given = preferredForTesting();
    return deviceLanguageFor(given ? *given : QLocale::system().uiLanguages());
}

// Sorting asks for this id several times per comparison, so it is kept after the first call. A
// change of the system's languages while the program runs does not show here.
std::int64_t QuorvaneLanguage::deviceLanguageID() {
    std::int64_t& kept = keptDeviceLanguage();
    if (kept == 0) {
        kept = deviceLanguage();
    }
    return kept;
}

void QuorvaneLanguage::setPreferredLanguagesForTesting(std::optional<QStringList> preferred) {
    preferredForTesting() = std::move(preferred);
    // The kept id came from the previous list, so it has to be dropped for the new one to take
    // effect.
    keptDeviceLanguage() = 0;
}

// Gives a constant text that needs no freeing, or null for an id outside the table: 20 gives "MX",
// 2 gives null.
const char* QuorvaneLanguage::countryCodeFromLanguage(std::int64_t languageID) {
    for (const Row& row : kTable) {
        if (row.id == languageID) {
            return row.country;
        }
    }
    return nullptr;
}

bool QuorvaneLanguage::isDeviceLanguage() const {
    return languageID_ == deviceLanguageID();
}

// Both ranks depend on the device language, so a list sorted before that language changed has to
// be sorted again.
int QuorvaneLanguage::compare(const QuorvaneLanguage& other) const {
    const int mine = rank(languageID_);
    const int theirs = rank(other.languageID_);
    if (mine != theirs) {
        return mine < theirs ? -1 : 1;
    }
    // Ranks 0 to 2 each belong to a single id, so equal ranks here mean the same language and the
    // names need no look.
    if (mine < 3) {
        return 0;
    }
    return name_.compare(other.name_, Qt::CaseInsensitive);
}

} // namespace ui
