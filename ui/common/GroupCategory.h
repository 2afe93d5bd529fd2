#pragma once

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

    friend bool operator==(const GroupCategory& a, const GroupCategory& b) {
        return a.categoryID_ == b.categoryID_;
    }

private:
    std::int32_t categoryID_ = 0;
    QString name_;
    QString description_;
};

} // namespace ui
