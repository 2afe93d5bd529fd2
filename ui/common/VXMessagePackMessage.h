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

    // Whether the fields the user filled in pass their rules. The data is a JSON array with
    // one object per field: its text under "content" and the rules "required", "minlength",
    // "maxlength" (UTF-16 code units) and "maxnewlines" (every newline character counts, so
    // CR LF is two). Data that is no array has nothing to check and passes; an element that
    // is no object carries no rules. Shows nothing itself.
    [[nodiscard]] static bool validate(const QString& validationData);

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
