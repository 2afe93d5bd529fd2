#pragma once

#include <QString>

#include <cstdint>
#include <utility>

namespace ui {

// One language of profiles and groups: its id (1 to 45), native name and code.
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
