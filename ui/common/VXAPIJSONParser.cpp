/*
 * Converts parsed web-API replies into model objects along two paths. List replies go through
 * forEachItem, which checks the envelope and passes each usable value to a lambda that appends to
 * a local vector; the statistics reply is a plain object walked key by key. The paths differ in
 * strictness: a list skips an item that is no object, while such an element in a statistics list
 * rejects the whole reply. Results are built locally, so a rejected reply hands out nothing
 * partial.
 */
#include "ui/common/VXAPIJSONParser.h"

#include "ui/common/JSONMembers.h"

#include <functional>

namespace ui {

namespace jm = jsonmembers;

namespace {

// False also when the name is missing or is no text. The comparison is exact, case included.
bool nameIs(const json::JSONDictionary& object, std::string_view name) {
    const json::JSONValue* given = object.find("name");
    const json::JSONString* text = given != nullptr ? given->asString() : nullptr;
    return text != nullptr && *text == name;
}

// Calls `take` with the value object of each item of the list named `list`, skipping items
// whose value is no object and, when `itemName` is given, items of another name. False when
// the reply is not that list.
bool forEachItem(const json::JSONValue& reply, std::string_view list, std::string_view itemName,
                 const std::function<void(const json::JSONDictionary&)>& take) {
    const json::JSONArray* items = jm::asArray(VXAPIJSONParser::arrayFromJSONObject(reply, list));
    // Only a missing list fails. An empty one runs the loop zero times and returns true, so the
    // caller gives an empty vector and not none.
    if (items == nullptr) {
        return false;
    }
    for (const json::JSONValue& item : *items) {
        const json::JSONDictionary* object = item.asDictionary();
        if (object == nullptr) {
            continue;
        }
        // The packs and message entries pass an empty itemName, which turns this check off.
        if (!itemName.empty() && !nameIs(*object, itemName)) {
            continue;
        }
        if (const json::JSONDictionary* value = jm::object(*object, "value")) {
            take(*value);
        }
    }
    return true;
}

// Appends every element of a member list; false when one is not an object.
bool appendObjects(const json::JSONArray& list, std::vector<json::JSONDictionary>& into) {
    for (const json::JSONValue& element : list) {
        const json::JSONDictionary* object = element.asDictionary();
        if (object == nullptr) {
            return false;
        }
        // Copies the object, so the statistics do not depend on the reply staying alive.
        into.push_back(*object);
    }
    return true;
}

// A trend's day as text: text as it stands, a number as the decimal text of its integer
// value; none otherwise.
std::optional<QString> dayText(const json::JSONValue* day) {
    if (day == nullptr) {
        return std::nullopt;
    }
    // Text and number lead to the same kind of key: "7" and 7 both give "7".
    if (const json::JSONString* text = day->asString()) {
        return QString::fromStdString(*text);
    }
    if (!day->isNumber()) {
        return std::nullopt;
    }
    // A number for which asInteger gives nothing becomes "0", so the trend is kept and not
    // dropped.
    return QString::number(jm::asInteger(day).value_or(0));
}

// Two degrees of failure: an element that is no object rejects the reply, while an object without
// a usable day or a numeric lineCount is only passed over.
bool addTrends(const json::JSONArray& list, VXGroupStats& stats) {
    for (const json::JSONValue& element : list) {
        const json::JSONDictionary* trend = element.asDictionary();
        if (trend == nullptr) {
            return false;
        }
        const std::optional<QString> day = dayText(trend->find("day"));
        const json::JSONValue* lines = trend->find("lineCount");
        if (!day || lines == nullptr || !lines->isNumber()) {
            continue;
        }
        // A repeated day overwrites the earlier count: day 3 with 10 lines and then with 12 leaves
        // 12.
        stats.trendsDay()[*day] = jm::asInteger(lines).value_or(0);
    }
    return true;
}

} // namespace

const json::JSONValue* VXAPIJSONParser::arrayFromJSONObject(const json::JSONValue& reply,
                                                            std::string_view name) {
    const json::JSONArray* items = reply.asArray();
    // The emptiness test must come before front(), which is undefined on an empty array.
    if (items == nullptr || items->empty()) {
        return nullptr;
    }
    const json::JSONDictionary* first = items->front().asDictionary();
    if (first == nullptr || !nameIs(*first, name)) {
        return nullptr;
    }
    // Points into the reply, so it is valid only while the reply lives unchanged. It is null when
    // the element has the right name but no "value".
    return first->find("value");
}

std::optional<std::vector<GroupCategory>>
VXAPIJSONParser::groupCategories(const json::JSONValue& reply) {
    std::vector<GroupCategory> out;
    // The lambda runs only during this call, so its reference to out stays valid. A category with
    // members missing is still appended.
    if (!forEachItem(reply, "categories", "category", [&out](const json::JSONDictionary& value) {
            out.emplace_back(jm::integer32(value, "category_id"), jm::text(value, "name"),
                             jm::text(value, "description"));
        })) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<QuorvaneLanguage>>
VXAPIJSONParser::languages(const json::JSONValue& reply) {
    std::vector<QuorvaneLanguage> out;
    if (!forEachItem(reply, "languages", "language", [&out](const json::JSONDictionary& value) {
            // Read with integer and not integer32, since a language id is 64 bits wide, unlike a
            // category id.
            out.emplace_back(jm::integer(value, "language_id"), jm::text(value, "name"),
                             jm::text(value, "code"));
        })) {
        return std::nullopt;
    }
    return out;
}

std::optional<VXGroupStats> VXAPIJSONParser::groupStats(const json::JSONValue& reply) {
    const json::JSONDictionary* object = reply.asDictionary();
    if (object == nullptr) {
        return std::nullopt;
    }
    VXGroupStats stats;
    // Keys may come in any order and unknown ones are ignored. A section that is absent or of the
    // wrong type leaves its part of stats as constructed.
    for (const auto& [key, value] : *object) {
        if (key == "details") {
            if (const json::JSONDictionary* details = value.asDictionary()) {
                for (const auto& [name, entry] : *details) {
                    stats.details().set(name, entry);
                }
            }
        } else if (key == "top25" || key == "next30") {
            // A "top25" that is text is ignored, but the array [5] rejects the whole reply,
            // because 5 is no object.
            if (const json::JSONArray* list = value.asArray();
                list != nullptr &&
                !appendObjects(*list, key == "top25" ? stats.top25() : stats.next30())) {
                return std::nullopt;
            }
        } else if (key == "trends") {
            if (const json::JSONArray* list = value.asArray();
                list != nullptr && !addTrends(*list, stats)) {
                return std::nullopt;
            }
        }
    }
    return stats;
}

std::optional<std::vector<std::shared_ptr<VXMessagePack>>>
VXAPIJSONParser::messagePacks(const json::JSONValue& reply, bool onlyPurchased) {
    std::vector<std::shared_ptr<VXMessagePack>> out;
    if (!forEachItem(reply, "message_packs", {}, [&](const json::JSONDictionary& value) {
            std::shared_ptr<VXMessagePack> pack = VXMessagePack::messagePackWithDictionary(value);
            // The pack is built first because the purchase state is read from it. When
            // onlyPurchased is set and no pack was bought, the result is an empty vector, not
            // none.
            if (!onlyPurchased || pack->hasBeenPurchased()) {
                out.push_back(std::move(pack));
            }
        })) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<VXMessagePackMessage>>
VXAPIJSONParser::messagePackContents(const json::JSONValue& reply) {
    std::vector<VXMessagePackMessage> out;
    // Items are not checked by name, so any item with an object as its value becomes a message, in
    // reply order.
    if (!forEachItem(reply, "message_entries", {}, [&out](const json::JSONDictionary& value) {
            out.push_back(VXMessagePackMessage::messageWithDictionary(value));
        })) {
        return std::nullopt;
    }
    return out;
}

} // namespace ui
