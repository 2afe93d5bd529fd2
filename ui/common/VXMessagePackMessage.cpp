/*
 * Turns a reply's dictionary into an entry and, separately, judges filled-in fields given as JSON
 * text. The judgement parses the text, then puts the array's objects through one set of rules and
 * stops at the first that fails. Both entry points are static, and neither touches an existing
 * entry.
 */
#include "ui/common/VXMessagePackMessage.h"

#include "ui/common/JSONMembers.h"

#include "support/json/DictionaryJSONReading.h"

#include <algorithm>
#include <optional>

namespace ui {

namespace {

namespace jm = jsonmembers;

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<std::int64_t> rule(const json::JSONDictionary& field, std::string_view key) {
    return jm::asInteger(field.find(key));
}

bool fieldPasses(const json::JSONDictionary& field) {
    const QString content = jm::text(field, "content");
    const std::int64_t length = content.size();
    if (jm::boolean(field, "required") && content.isEmpty()) {
        return false;
    }
    // This applies to fields that are not required too: an empty one with a minlength of 3 fails,
    // as 0 < 3. A rule that yields no integer is not applied.
    if (const auto minLength = rule(field, "minlength"); minLength && length < *minLength) {
        return false;
    }
    if (const auto maxLength = rule(field, "maxlength"); maxLength && length > *maxLength) {
        return false;
    }
    // With a limit of 1, the text "a", CR, LF, "b" fails, since it counts 2.
    if (const auto maxNewlines = rule(field, "maxnewlines")) {
        const std::int64_t newlines = std::count_if(content.begin(), content.end(), isNewline);
        if (newlines > *maxNewlines) {
            return false;
        }
    }
    return true;
}

} // namespace

VXMessagePackMessage
VXMessagePackMessage::messageWithDictionary(const json::JSONDictionary& dictionary) {
    return VXMessagePackMessage(jsonmembers::integer(dictionary, "message_pack_entry_id"),
                                jsonmembers::integer(dictionary, "message_pack_id"),
                                jsonmembers::text(dictionary, "name"),
                                jsonmembers::text(dictionary, "content"));
}

bool VXMessagePackMessage::validate(const QString& validationData) {
    json::JSONError error;
    const std::optional<json::JSONValue> root =
        json::dictionaryWithJSONString(validationData.toStdString(), &error);
    // The array belongs to root, so root must stay alive until the fields have been checked.
    const json::JSONArray* fields = root ? root->asArray() : nullptr;
    if (fields == nullptr) {
        return true;
    }
    // An empty array passes, since all_of is true for no elements.
    return std::all_of(fields->begin(), fields->end(), [](const json::JSONValue& element) {
        const json::JSONDictionary* field = element.asDictionary();
        return field == nullptr || fieldPasses(*field);
    });
}

} // namespace ui
