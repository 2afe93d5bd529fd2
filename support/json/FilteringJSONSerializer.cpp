/*
 * Lets a value be swapped for another before it is written. Tests are tried in order, and the
 * first one whose replacement gets written ends the search; an unknown converter name, an empty
 * result or a failed write moves on to the next test.
 */
#include "support/json/FilteringJSONSerializer.h"

namespace json {

void FilteringJSONSerializer::addTest(Test test) {
    tests_.push_back(std::move(test));
}

void FilteringJSONSerializer::addConverter(Converter converter, const std::string& name) {
    convertersByName_[name] = std::move(converter);
}

bool FilteringJSONSerializer::appendObject(std::string& out, const JSONValue& object) {
    for (const Test& test : tests_) {
        const std::optional<std::string> name = test(object);
        if (!name) {
            continue;
        }
        const auto converter = convertersByName_.find(*name);
        if (converter == convertersByName_.end()) {
            continue;
        }
        const std::optional<JSONValue> converted = converter->second(object);
        if (!converted) {
            continue;
        }
        if (const JSONData* raw = converted->asData()) {
            out += raw->bytes;
            return true;
        }
        const std::size_t mark = out.size();
        if (appendPlainObject(out, *converted)) {
            return true;
        }
        // The failed attempt may have written part of its text, which must not precede the next
        // one.
        out.resize(mark);
        clearFailure();
    }
    return appendPlainObject(out, object);
}

} // namespace json
