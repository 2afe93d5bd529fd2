#pragma once

#include <QString>

#include <utility>

namespace ui {

// One country of the country menus: its English name and its two-letter code.
class QuorvaneCountry final {
public:
    QuorvaneCountry(QString name, QString code) : name_(std::move(name)), code_(std::move(code)) {}

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& code() const { return code_; }

    // Orders by name, ignoring case: negative, 0 or positive.
    [[nodiscard]] int compare(const QuorvaneCountry& other) const {
        return name_.compare(other.name_, Qt::CaseInsensitive);
    }

private:
    QString name_;
    QString code_;
};

} // namespace ui
