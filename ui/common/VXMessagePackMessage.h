#pragma once

#include "support/json/JSONValue.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace ui {

// One entry of a message pack; its content is the HTML that a chat shows for it.
class VXMessagePackMessage {
public:
    VXMessagePackMessage(std::int64_t entryID, std::int64_t packID, QString name, QString content)
        : entryID_(entryID), packID_(packID), name_(std::move(name)), content_(std::move(content)) {
    }

    // An entry from its dictionary in an entry list reply; missing members read as 0 and
    // empty text.
    [[nodiscard]] static VXMessagePackMessage
    messageWithDictionary(const json::JSONDictionary& dictionary);

    [[nodiscard]] std::int64_t entryID() const { return entryID_; }
    [[nodiscard]] std::int64_t packID() const { return packID_; }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& content() const { return content_; }

private:
    std::int64_t entryID_ = 0;
    std::int64_t packID_ = 0;
    QString name_;
    QString content_;
};

} // namespace ui
