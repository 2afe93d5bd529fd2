/*
 * Keeps HTTP header fields in one vector, in arrival order, and finds them by scanning with a name
 * comparison that ignores ASCII letter case. Adding allows duplicate names, while setting
 * collapses them into one field. Lookups either join the duplicates or hand them out separately,
 * and a merged copy is built in one pass through a hash map whose keys follow the same case rule.
 */
#include "support/webrequests/WRHeaders.h"

#include <algorithm>
#include <unordered_map>

namespace webrequests {

WRHeaders::WRHeaders(std::initializer_list<Field> fields) {
    for (const Field& field : fields) {
        add(field.first, field.second);
    }
}

// Folds A to Z by hand, so the result does not depend on the locale; other bytes must match
// exactly.
bool WRHeaders::sameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

void WRHeaders::set(std::string_view name, std::string_view value) {
    auto first = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& f) { return sameName(f.first, name); });
    if (first == fields_.end()) {
        fields_.emplace_back(std::string(name), std::string(value));
        return;
    }
    // The first match keeps its place and its old spelling: setting "content-type" over
    // "Content-Type" changes the value alone. Later duplicates are then erased.
    first->second = std::string(value);
    fields_.erase(std::remove_if(std::next(first), fields_.end(),
                                 [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

void WRHeaders::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void WRHeaders::appendToLastValue(std::string_view text) {
    if (!fields_.empty()) {
        fields_.back().second += text;
    }
}

void WRHeaders::remove(std::string_view name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

bool WRHeaders::contains(std::string_view name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const Field& f) { return sameName(f.first, name); });
}

std::optional<std::string> WRHeaders::value(std::string_view name) const {
    std::optional<std::string> joined;
    for (const Field& field : fields_) {
        if (!sameName(field.first, name)) {
            continue;
        }
        // Tests for an earlier match, not for empty text, so an empty value followed by "b" gives
        // ", b".
        if (joined) {
            *joined += ", ";
            *joined += field.second;
        } else {
            joined = field.second;
        }
    }
    return joined;
}

// Suits fields such as Set-Cookie, whose values may hold commas themselves and could not be split
// again once joined.
std::vector<std::string> WRHeaders::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const Field& field : fields_) {
        if (sameName(field.first, name)) {
            found.push_back(field.second);
        }
    }
    return found;
}

std::vector<WRHeaders::Field> WRHeaders::merged() const {
    std::vector<Field> out;
    // Lower-cased name to its place in out: one pass, however many names a response sends.
    std::unordered_map<std::string, std::size_t> placeOf;
    for (const Field& field : fields_) {
        std::string key = field.first;
        for (char& c : key) {
            c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        // out.size() is the index the field gets if the name is new, as push_back follows at once.
        // Indexes stay valid when out reallocates; pointers would not.
        const auto [known, added] = placeOf.try_emplace(std::move(key), out.size());
        if (added) {
            out.push_back(field);
        } else {
            Field& first = out[known->second];
            first.second += ", ";
            first.second += field.second;
        }
    }
    return out;
}

} // namespace webrequests
