#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webrequests {

// HTTP header fields in the order they were set or received. Names compare without regard
// to letter case, as HTTP wants; each keeps the spelling it was given. A response may carry
// one name several times (Set-Cookie); a lookup joins those values with ", ".
class WRHeaders final {
public:
    using Field = std::pair<std::string, std::string>;

    WRHeaders() = default;
    WRHeaders(std::initializer_list<Field> fields);

    // Replaces every field of that name; a new name goes to the end.
    void set(std::string_view name, std::string_view value);
    // Adds one more field, even when the name is there already.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    // Appends the text to the value of the last field, in place (a folded line continues the
    // field before it). Nothing happens without fields.
    void appendToLastValue(std::string_view text);
    void clear() { fields_.clear(); }

    [[nodiscard]] bool contains(std::string_view name) const;
    // The value, several values joined with ", "; none when the name is absent.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
    // Every value of the name, in order.
    [[nodiscard]] std::vector<std::string> values(std::string_view name) const;

    [[nodiscard]] const std::vector<Field>& fields() const noexcept { return fields_; }
    [[nodiscard]] bool empty() const noexcept { return fields_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return fields_.size(); }

    // One entry per name (values joined), in order of first appearance.
    [[nodiscard]] std::vector<Field> merged() const;

    friend bool operator==(const WRHeaders&, const WRHeaders&) = default;

    [[nodiscard]] static bool sameName(std::string_view a, std::string_view b) noexcept;

private:
    std::vector<Field> fields_;
};

} // namespace webrequests
