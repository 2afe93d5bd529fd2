#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace ui {

// One language of profiles and groups: its id (1 to 45), native name and code; with the
// built-in table of ids, the device's language and the order of every language list.
class QuorvaneLanguage {
public:
    QuorvaneLanguage() = default;
    QuorvaneLanguage(std::int64_t languageID, QString name, QString code)
        : languageID_(languageID), name_(std::move(name)), code_(std::move(code)) {}

    [[nodiscard]] std::int64_t languageID() const { return languageID_; }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& code() const { return code_; }
    void setLanguageID(std::int64_t languageID) { languageID_ = languageID; }
    void setName(const QString& name) { name_ = name; }
    void setCode(const QString& code) { code_ = code; }

    // The built-in table: the id as decimal text ("1") -> the native name, 36 languages.
    [[nodiscard]] static const QMap<QString, QString>& languages();

    // The id of the system's preferred languages, taken in order: the first whose code
    // (lower-cased, "_" read as "-") equals one of the table's codes, or else whose language
    // part does ("de-DE" is German), or its language and script ("zh-Hans-CN" is "zh-hans").
    // English (1) when none matches or there is no preferred language.
    [[nodiscard]] static std::int64_t deviceLanguage();
    [[nodiscard]] static std::int64_t deviceLanguageFor(const QStringList& preferred);
    // The device language worked out the first time it is asked for, then kept.
    [[nodiscard]] static std::int64_t deviceLanguageID();
    // For tests: the preferred languages in place of the system's (none: the system's again).
    // Forgets the kept device language.
    static void setPreferredLanguagesForTesting(std::optional<QStringList> preferred);

    // The language's two-letter country code; null for ids without one.
    [[nodiscard]] static const char* countryCodeFromLanguage(std::int64_t languageID);

    [[nodiscard]] bool isDeviceLanguage() const;

    // The order of language lists: the device language first, then English, then Arabic,
    // then the rest by name, ignoring case. Negative, 0 or positive.
    [[nodiscard]] int compare(const QuorvaneLanguage& other) const;

    // The same language when the ids are the same.
    friend bool operator==(const QuorvaneLanguage& a, const QuorvaneLanguage& b) {
        return a.languageID_ == b.languageID_;
    }

private:
    std::int64_t languageID_ = 0;
    QString name_;
    QString code_;
};

} // namespace ui
