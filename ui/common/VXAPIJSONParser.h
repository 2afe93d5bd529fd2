#pragma once

#include "support/json/JSONValue.h"
#include "ui/common/GroupCategory.h"
#include "ui/common/QuorvaneLanguage.h"
#include "ui/common/VXGroupStats.h"
#include "ui/common/VXMessagePack.h"
#include "ui/common/VXMessagePackMessage.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

// Turns parsed web-API replies into model objects. A reply is an array whose element 0 is
// {"name": ..., "value": ...}; a list reply names it after the list and its value is an array
// of {"name", "value"} items. Every member is type-checked: what is missing or of another type
// counts as absent. The lists come in reply order; none means the reply was not that list
// (an error reply, another list, or no array where the list should be).
class VXAPIJSONParser {
public:
    VXAPIJSONParser() = delete;

    // The value of element 0 when the reply is an array whose element 0 is an object named
    // `name`; else nullptr.
    [[nodiscard]] static const json::JSONValue* arrayFromJSONObject(const json::JSONValue& reply,
                                                                    std::string_view name);

    // "categories": items named "category" only; the id keeps its low 32 bits.
    [[nodiscard]] static std::optional<std::vector<GroupCategory>>
    groupCategories(const json::JSONValue& reply);
    // "languages": items named "language" only.
    [[nodiscard]] static std::optional<std::vector<QuorvaneLanguage>>
    languages(const json::JSONValue& reply);
    // A statistics reply (an object, not the array form); none when it is no object or when an
    // element of "top25", "next30" or "trends" is not an object.
    [[nodiscard]] static std::optional<VXGroupStats> groupStats(const json::JSONValue& reply);
    // "message_packs": every item whose value is an object; with onlyPurchased only the packs
    // bought.
    [[nodiscard]] static std::optional<std::vector<std::shared_ptr<VXMessagePack>>>
    messagePacks(const json::JSONValue& reply, bool onlyPurchased = false);
    // "message_entries": every item whose value is an object.
    [[nodiscard]] static std::optional<std::vector<VXMessagePackMessage>>
    messagePackContents(const json::JSONValue& reply);
};

} // namespace ui
