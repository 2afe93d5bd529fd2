#pragma once

#include "ui/common/LocalizedStrings.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace ui {

// A group category as the web API lists it. Two categories are the same when their ids are.
class GroupCategory {
public:
    GroupCategory() = default;
    GroupCategory(std::int32_t categoryID, QString name, QString description)
        : categoryID_(categoryID), name_(std::move(name)), description_(std::move(description)) {}

    [[nodiscard]] std::int32_t categoryID() const { return categoryID_; }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& description() const { return description_; }
    void setCategoryID(std::int32_t categoryID) { categoryID_ = categoryID; }
    void setName(const QString& name) { name_ = name; }
    void setDescription(const QString& description) { description_ = description; }

    // Our own name of a category id, through the text table; "Unknown Category" for ids we do
    // not know. Lists show the names the web API sends instead.
    [[nodiscard]] static QString nameForCategoryID(std::int32_t categoryID) {
        switch (categoryID) {
        case 8:
            return LocalizedString("Business");
        case 10:
            return LocalizedString("Education");
        case 12:
            return LocalizedString("Gaming");
        case 13:
            return LocalizedString("Lifestyle");
        case 14:
            return LocalizedString("Music");
        case 15:
            return LocalizedString("News and Politics");
        case 16:
            return LocalizedString("Photography");
        case 17:
            return LocalizedString("Social and People");
        case 18:
            return LocalizedString("Travel");
        case 19:
            return LocalizedString("Sports");
        case 25:
            return LocalizedString("Science and Tech");
        case 26:
            return LocalizedString("Entertainment");
        default:
            return LocalizedString("Unknown Category");
        }
    }

    friend bool operator==(const GroupCategory& a, const GroupCategory& b) {
        return a.categoryID_ == b.categoryID_;
    }

private:
    std::int32_t categoryID_ = 0;
    QString name_;
    QString description_;
};

} // namespace ui
