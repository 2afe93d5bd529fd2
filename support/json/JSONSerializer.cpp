#include "support/json/JSONSerializer.h"

#include "support/json/TextEncoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace json {

namespace {

// For each byte: 0 when it is written as it is, else the letter of its two-byte escape, or
// 1 for a byte that starts a multi-byte sequence and must be checked.
constexpr std::array<char, 256> makeEscapes() {
    std::array<char, 256> table{};
    table['"'] = '"';
    table['\\'] = '\\';
    table['/'] = '/';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    for (std::size_t byte = 0x80; byte < 0x100; ++byte) {
        table[byte] = 1;
    }
    return table;
}
constexpr std::array<char, 256> kEscapes = makeEscapes();

// Whether any of eight bytes may need more than a copy: a control byte, a byte from 0x80 on,
// '"', '\\' or '/'. A false answer is exact; a true one sends the bytes to the table.
inline bool mayNeedEscape(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    return ((word & kHighs) | control | hasZero(word ^ (kOnes * '"')) |
            hasZero(word ^ (kOnes * '\\')) | hasZero(word ^ (kOnes * '/'))) != 0;
}

inline std::uint64_t load8(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
}

// The last (up to) eight bytes of a text of n > 0 bytes as one word, padded with copies of
// its own bytes: loaded from the text in place, not copied into a word on the stack, whose
// load right after the copy would stall.
inline std::uint64_t lastBytes(const char* text, std::size_t n) {
    if (n >= 8) {
        return load8(text + n - 8);
    }
    if (n >= 4) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + n - 4, 4);
        return head | (std::uint64_t{tail} << 32);
    }
    const auto byte = [text](std::size_t at) {
        return std::uint64_t{static_cast<unsigned char>(text[at])};
    };
    const std::uint64_t three = byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
    return three | (three << 24) | (byte(0) << 48) | (byte(0) << 56);
}

// Copies n bytes. Keys and most values are short: up to sixteen bytes are copied as two
// overlapping pieces, without a call. A view of nothing may hold no pointer at all, so it is
// not given to memcpy.
inline void copyBytes(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        const std::uint64_t head = load8(from);
        const std::uint64_t tail = load8(from + n - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > 16) {
        std::memcpy(to, from, n);
    }
}

// Writes before, the string in quotes, and after, in one piece, when no byte of the string
// needs an escape or a check; false, writing nothing, otherwise. The string is searched eight
// bytes at a time.
inline bool appendQuotedPlain(std::string& out, std::string_view before, std::string_view string,
                              std::string_view after, std::size_t* plainBytes = nullptr) {
    const std::size_t n = string.size();
    std::size_t plain = 0;
    const auto refuse = [&plain, plainBytes] {
        // How far the string is known to need nothing, so that the caller goes on from there.
        if (plainBytes != nullptr) {
            *plainBytes = plain;
        }
        return false;
    };
    while (n - plain >= 8) {
        if (mayNeedEscape(load8(string.data() + plain))) {
            return refuse();
        }
        plain += 8;
    }
    if (n > plain && mayNeedEscape(lastBytes(string.data(), n))) {
        return refuse();
    }
    const std::size_t at = out.size();
    out.resize(at + before.size() + n + after.size() + 2);
    char* to = out.data() + at;
    const auto put = [&to](std::string_view bytes) {
        copyBytes(to, bytes.data(), bytes.size());
        to += bytes.size();
    };
    put(before);
    *to++ = '"';
    put(string);
    *to++ = '"';
    put(after);
    return true;
}

class DepthGuard {
public:
    explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    std::size_t& depth_;
};

// Appends the text of a number that is not an integer. A text without a point would read back
// as an integer ("1e300" as 1, "-1500" as a signed integer), so one is put in before the
// exponent or at the end.
void appendFractional(std::string& out, std::string_view text) {
    if (text.find('.') != std::string_view::npos) {
        out += text;
        return;
    }
    const std::size_t exponent = std::min(text.find_first_of("eE"), text.size());
    out.append(text, 0, exponent);
    out += ".0";
    out.append(text, exponent);
}

std::string describeArray(const JSONArray& array) {
    return describe(JSONValue(array));
}
std::string describeDictionary(const JSONDictionary& dictionary) {
    return describe(JSONValue(dictionary));
}

} // namespace

bool JSONSerializer::isValidJSONObject(const JSONValue& object) {
    if (object.kind() != JSONValue::Kind::Object) {
        return true;
    }
    const JSONForeignObject* foreign = object.asObject();
    return foreign != nullptr && foreign->JSONDataRepresentation().has_value();
}

template <typename Write, typename Describe>
std::optional<std::string> JSONSerializer::run(Write write, Describe describeTop,
                                               JSONError* error) {
    failure_ = {};
    depth_ = 0;
    std::string out;
    if (write(out)) {
        return out;
    }
    if (error != nullptr) {
        error->domain = std::string(kJSONSerializerErrorDomain);
        error->code = kJSONSerializerErrorCode;
        error->description = failure_.inPart
                                 ? "Could not serialize object '" + describeTop() + "'"
                                 : "Cannot serialize data of type '" + failure_.typeName + "'";
        error->scanLocation.reset();
    }
    return std::nullopt;
}

std::optional<std::string> JSONSerializer::serializeObject(const JSONValue& object,
                                                           JSONError* error) {
    return run([&](std::string& out) { return appendObject(out, object); },
               [&] { return describe(object); }, error);
}

std::optional<std::string> JSONSerializer::serializeNull(JSONError* error) {
    return run([&](std::string& out) { return appendPlainObject(out, JSONValue()); },
               [] { return describe(JSONValue()); }, error);
}

std::optional<std::string> JSONSerializer::serializeNumber(const JSONValue& number,
                                                           JSONError* error) {
    return run([&](std::string& out) { return appendNumber(out, number); },
               [&] { return describe(number); }, error);
}

std::optional<std::string> JSONSerializer::serializeString(std::string_view string,
                                                           JSONError* error) {
    return run([&](std::string& out) { return appendString(out, string); },
               [&] { return std::string(string); }, error);
}

std::optional<std::string> JSONSerializer::serializeArray(const JSONArray& array,
                                                          JSONError* error) {
    return run([&](std::string& out) { return appendArray(out, array); },
               [&] { return describeArray(array); }, error);
}

std::optional<std::string> JSONSerializer::serializeDictionary(const JSONDictionary& dictionary,
                                                               JSONError* error) {
    return run([&](std::string& out) { return appendDictionary(out, dictionary); },
               [&] { return describeDictionary(dictionary); }, error);
}

bool JSONSerializer::appendObject(std::string& out, const JSONValue& object) {
    return appendPlainObject(out, object);
}

bool JSONSerializer::appendPlainObject(std::string& out, const JSONValue& object) {
    switch (object.kind()) {
    case JSONValue::Kind::Null:
        out += "null";
        return true;
    case JSONValue::Kind::Boolean:
    case JSONValue::Kind::Integer:
    case JSONValue::Kind::UnsignedInteger:
    case JSONValue::Kind::Double:
    case JSONValue::Kind::Decimal:
        return appendNumber(out, object);
    case JSONValue::Kind::String:
        return appendString(out, *object.asString());
    case JSONValue::Kind::Data:
        if (!isValidUTF8(object.asData()->bytes)) {
            return cannotSerialize(kindName(object.kind()));
        }
        return appendString(out, object.asData()->bytes);
    case JSONValue::Kind::Array:
        return appendArray(out, *object.asArray());
    case JSONValue::Kind::Dictionary:
        return appendDictionary(out, *object.asDictionary());
    case JSONValue::Kind::Object: {
        const JSONForeignObject* foreign = object.asObject();
        if (foreign == nullptr) {
            return cannotSerialize("(null)");
        }
        std::optional<std::string> bytes = foreign->JSONDataRepresentation();
        if (!bytes) {
            return cannotSerialize(foreign->className());
        }
        out += *bytes;
        return true;
    }
    }
    return cannotSerialize(kindName(object.kind()));
}

bool JSONSerializer::cannotSerialize(std::string_view typeName) {
    failure_.failed = true;
    failure_.inPart = false;
    failure_.typeName = std::string(typeName);
    return false;
}

bool JSONSerializer::partFailed() {
    failure_.failed = true;
    failure_.inPart = true;
    return false;
}

bool JSONSerializer::appendNumber(std::string& out, const JSONValue& number) {
    char buffer[32];
    std::to_chars_result written{};
    switch (number.kind()) {
    case JSONValue::Kind::Boolean:
        out += *number.asBool() ? "true" : "false";
        return true;
    case JSONValue::Kind::Integer:
        written = std::to_chars(buffer, buffer + sizeof buffer, *number.asInteger());
        break;
    case JSONValue::Kind::UnsignedInteger:
        written = std::to_chars(buffer, buffer + sizeof buffer, *number.asUnsignedInteger());
        break;
    case JSONValue::Kind::Double:
        // JSON has no text for infinities and NaN.
        if (!std::isfinite(*number.asDouble())) {
            return cannotSerialize(kindName(number.kind()));
        }
        written = std::to_chars(buffer, buffer + sizeof buffer, *number.asDouble());
        appendFractional(out, std::string_view(buffer, written.ptr));
        return true;
    case JSONValue::Kind::Decimal:
        appendFractional(out, number.asDecimal()->toString());
        return true;
    default:
        return cannotSerialize(kindName(number.kind()));
    }
    out.append(buffer, written.ptr);
    return true;
}

bool JSONSerializer::appendString(std::string& out, std::string_view string) {
    std::size_t i = 0;
    if (appendQuotedPlain(out, {}, string, {}, &i)) {
        return true;
    }
    out += '"';
    std::size_t run = 0;
    const std::size_t n = string.size();
    while (i < n) {
        // Plain text, the most of most strings, is passed over eight bytes at a time.
        if (n - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, string.data() + i, 8);
            if (!mayNeedEscape(word)) {
                i += 8;
                continue;
            }
        }
        const char action = kEscapes[static_cast<unsigned char>(string[i])];
        if (action == 0) {
            ++i;
            continue;
        }
        if (action != 1) {
            out.append(string, run, i - run);
            out += '\\';
            out += action;
            run = ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = decodeUTF8Sequence(string, i, codePoint, true);
        if (length == 0) {
            return cannotSerialize(kindName(JSONValue::Kind::String));
        }
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form; its escape keeps it for a reader.
            static constexpr char kHex[] = "0123456789abcdef";
            out.append(string, run, i - run);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHex[(codePoint >> shift) & 0xF];
            }
            run = i + length;
        }
        i += length;
    }
    out.append(string, run, n - run);
    out += '"';
    return true;
}

bool JSONSerializer::appendArray(std::string& out, const JSONArray& array) {
    if (depth_ >= kMaximumNestingDepth) {
        return partFailed();
    }
    const DepthGuard level(depth_);
    out += '[';
    bool first = true;
    for (const JSONValue& element : array) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (!appendObject(out, element)) {
            return partFailed();
        }
    }
    out += ']';
    return true;
}

bool JSONSerializer::appendDictionary(std::string& out, const JSONDictionary& dictionary) {
    if (depth_ >= kMaximumNestingDepth) {
        return partFailed();
    }
    const DepthGuard level(depth_);
    out += '{';
    bool first = true;
    for (const auto& [key, value] : dictionary) {
        // The separator, the key and its colon in one piece where the key needs no escape.
        if (!appendQuotedPlain(out, first ? std::string_view() : std::string_view(","), key, ":")) {
            if (!first) {
                out += ',';
            }
            if (!appendString(out, key)) {
                return partFailed();
            }
            out += ':';
        }
        first = false;
        if (!appendObject(out, value)) {
            return partFailed();
        }
    }
    out += '}';
    return true;
}

} // namespace json
