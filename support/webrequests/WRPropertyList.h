#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webrequests {

// A flat dictionary in the XML property-list format: text keys with text, real or integer
// values, in order. Enough for the download cache's header files. A text value is kept byte
// for byte: one that is not UTF-8 text an XML document can carry is written as data (Base64)
// and read back as the same bytes.
class WRPropertyList final {
public:
    struct Value {
        enum class Type { String, Real, Integer };
        Type type = Type::String;
        std::string text;
        double real = 0;
        long long integer = 0;

        [[nodiscard]] static Value string(std::string text);
        [[nodiscard]] static Value number(double real);
        [[nodiscard]] static Value whole(long long integer);
        // The value as text; numbers with "." in every locale.
        [[nodiscard]] std::string toText() const;
        friend bool operator==(const Value&, const Value&) = default;
    };
    using Entries = std::vector<std::pair<std::string, Value>>;

    // The XML document of the dictionary.
    [[nodiscard]] static std::string write(const Entries& entries);
    // The dictionary of an XML document; none unless it is a property list whose root is a
    // dictionary of such values.
    [[nodiscard]] static std::optional<Entries> read(const std::string& document);
};

} // namespace webrequests
