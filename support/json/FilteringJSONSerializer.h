#pragma once

#include "support/json/JSONSerializer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace json {

// A serializer that lets the program convert values before they are written, at every level
// of the tree. A test looks at a value and names a converter; the converter returns a
// replacement. A replacement that is Data is taken as finished JSON bytes; any other is
// written by the plain serializer. When no test leads to a replacement that can be written,
// the value itself is written.
class FilteringJSONSerializer final : public JSONSerializer {
public:
    using Test = std::function<std::optional<std::string>(const JSONValue& object)>;
    using Converter = std::function<std::optional<JSONValue>(const JSONValue& object)>;

    // Tests run in the order in which they were added.
    void addTest(Test test);
    // Replaces an earlier converter of the same name.
    void addConverter(Converter converter, const std::string& name);

    [[nodiscard]] const std::vector<Test>& tests() const noexcept { return tests_; }
    [[nodiscard]] const std::map<std::string, Converter, std::less<>>&
    convertersByName() const noexcept {
        return convertersByName_;
    }

protected:
    bool appendObject(std::string& out, const JSONValue& object) override;

private:
    std::vector<Test> tests_;
    std::map<std::string, Converter, std::less<>> convertersByName_;
};

} // namespace json
