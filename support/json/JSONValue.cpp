/*
 * Implements the heap-owning side of JSON values, the growable array they nest in, and the texts
 * that describe them. Copying and destroying branch on the tag in a value's last byte, comparing
 * and describing on the kind drawn from it. Long strings, arrays and dictionaries sit in the slot
 * as whole objects, while decimals, raw data and foreign objects hang from an owned pointer. Since
 * arrays hold values and values hold arrays, these operations recurse through the tree. Arrays
 * move elements as plain bytes, so no kind may store a pointer into its own slot.
 */
#include "support/json/JSONValue.h"

#include "support/json/JSONBlocks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace json {

// The slot's first eight bytes hold an owning pointer to the boxed decimal and the last byte the
// tag. If the allocation throws, no value comes into being, so nothing is left to destroy.
JSONValue::JSONValue(JSONDecimal value) {
    new (storage_) JSONDecimal*(new JSONDecimal(std::move(value)));
    setTag(detail::kDecimalTag);
}

JSONValue::JSONValue(JSONData value) {
    new (storage_) JSONData*(new JSONData(std::move(value)));
    setTag(detail::kDataTag);
}

// A null pointer is boxed too: the value then has kind Object although asObject() returns nullptr,
// and describe() shows it as "<nil>".
JSONValue::JSONValue(std::shared_ptr<const JSONForeignObject> value) {
    new (storage_) ForeignBox*(new ForeignBox(std::move(value)));
    setTag(detail::kObjectTag);
}

// Runs from the copy constructor on raw storage, so each case constructs a payload and never
// assigns to one. An array or dictionary writes all sixteen bytes, its own tag included, and
// returns; the boxed kinds write just a pointer and break to the setTag() at the end.
void JSONValue::copyOwning(const JSONValue& other) {
    switch (other.tag()) {
    case detail::kHeapStringTag:
        // Copying a heap string only raises its holder count; the text itself is shared.
        new (storage_) JSONString(*other.payload<JSONString>());
        return;
    case detail::kDecimalTag:
        new (storage_) JSONDecimal*(new JSONDecimal(**other.payload<JSONDecimal*>()));
        break;
    case detail::kDataTag:
        new (storage_) JSONData*(new JSONData(**other.payload<JSONData*>()));
        break;
    case detail::kArrayTag:
        new (storage_) JSONArray(*other.payload<JSONArray>());
        return;
    case detail::kDictionaryTag:
        new (storage_) JSONDictionary(*other.payload<JSONDictionary>());
        return;
    case detail::kObjectTag:
        new (storage_) ForeignBox*(new ForeignBox(**other.payload<ForeignBox*>()));
        break;
    default:
        std::memcpy(storage_, other.storage_, sizeof storage_);
        return;
    }
    setTag(other.tag());
}

// Leaves the tag as it was, so the caller must overwrite the slot or end the value's life straight
// away; a second call would free the payload twice.
void JSONValue::destroyOwning() noexcept {
    switch (tag()) {
    case detail::kHeapStringTag:
        payload<JSONString>()->~JSONString();
        break;
    case detail::kDecimalTag:
        delete *payload<JSONDecimal*>();
        break;
    case detail::kDataTag:
        delete *payload<JSONData*>();
        break;
    case detail::kArrayTag:
        payload<JSONArray>()->~JSONArray();
        break;
    case detail::kDictionaryTag:
        payload<JSONDictionary>()->~JSONDictionary();
        break;
    case detail::kObjectTag:
        delete *payload<ForeignBox*>();
        break;
    default:
        break;
    }
}

// Booleans do not count as numbers here.
bool JSONValue::isNumber() const noexcept {
    switch (kind()) {
    case Kind::Integer:
    case Kind::UnsignedInteger:
    case Kind::Double:
    case Kind::Decimal:
        return true;
    default:
        return false;
    }
}

std::optional<double> JSONValue::numberAsDouble() const noexcept {
    switch (kind()) {
    case Kind::Integer:
        // Integers beyond 2^53 may lose their low digits: 9007199254740993 becomes
        // 9007199254740992 under the usual rounding.
        return static_cast<double>(*asInteger());
    case Kind::UnsignedInteger:
        return static_cast<double>(*asUnsignedInteger());
    case Kind::Double:
        return *asDouble();
    case Kind::Decimal:
        return asDecimal()->toDouble();
    default:
        return std::nullopt;
    }
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    const JSONValue::Kind kind = a.kind();
    // Kinds are compared before contents, so the integer 1, the unsigned 1 and the double 1.0 are
    // three different values. A caller that wants numeric equality has to go through
    // numberAsDouble().
    if (kind != b.kind()) {
        return false;
    }
    switch (kind) {
    case JSONValue::Kind::Null:
        return true;
    case JSONValue::Kind::Boolean:
        return *a.asBool() == *b.asBool();
    case JSONValue::Kind::Integer:
        return *a.asInteger() == *b.asInteger();
    case JSONValue::Kind::UnsignedInteger:
        return *a.asUnsignedInteger() == *b.asUnsignedInteger();
    case JSONValue::Kind::Double:
        // Follows floating-point rules: NaN differs from itself, and 0.0 equals -0.0.
        return *a.asDouble() == *b.asDouble();
    case JSONValue::Kind::Decimal:
        return *a.asDecimal() == *b.asDecimal();
    case JSONValue::Kind::String:
        return *a.asString() == *b.asString();
    case JSONValue::Kind::Data:
        return *a.asData() == *b.asData();
    case JSONValue::Kind::Array:
        return *a.asArray() == *b.asArray();
    case JSONValue::Kind::Dictionary:
        return *a.asDictionary() == *b.asDictionary();
    case JSONValue::Kind::Object:
        // Compares the shared pointers, so two foreign objects are equal only when they are the
        // same object, whatever they contain.
        return **a.payload<JSONValue::ForeignBox*>() == **b.payload<JSONValue::ForeignBox*>();
    }
    return false;
}

// --- JSONArray ---

namespace {

// The room of an array's block, in the word before its first element.
constexpr std::size_t kArrayHeader = sizeof(std::uint64_t);
// Elements start right after the header, so its size must be a multiple of their alignment or they
// would be misaligned.
static_assert(kArrayHeader % alignof(JSONValue) == 0);

// The size of the block that holds the header and room for `capacity` elements.
std::size_t arrayBlockBytes(std::size_t capacity) {
    // Room for 4 elements takes 8 + 4 * 16 = 72 bytes. Zero stands for having no block at all,
    // which is what reallocate() passes as the old size of an array without one.
    return capacity == 0 ? 0 : kArrayHeader + capacity * sizeof(JSONValue);
}

} // namespace

// Valid only while elements_ is not null; callers check that first.
std::byte* JSONArray::block() const noexcept {
    return reinterpret_cast<std::byte*>(elements_) - kArrayHeader;
}

std::size_t JSONArray::capacity() const noexcept {
    if (elements_ == nullptr) {
        return 0;
    }
    std::uint64_t room = 0;
    std::memcpy(&room, block(), sizeof room);
    return room;
}

// Sets the room to exactly `count`, which must be above zero and no less than size_. reserve(),
// append() and adopt() see to that. Pointers and references to elements do not survive the call.
void JSONArray::reallocate(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        detail::throwTooLong();
    }
    // Elements move by their bytes, so the block can simply grow.
    void* old = elements_ == nullptr ? nullptr : block();
    // The old size is read from the old header, so this must come before the new room is written
    // over it.
    void* grown = detail::resizeBlock(old, arrayBlockBytes(capacity()), arrayBlockBytes(count));
    const std::uint64_t room = count;
    std::memcpy(grown, &room, sizeof room);
    elements_ = reinterpret_cast<JSONValue*>(static_cast<std::byte*>(grown) + kArrayHeader);
}

void JSONArray::destroy() noexcept {
    if (elements_ == nullptr) {
        return;
    }
    // Elements go first, each freeing what it owns, and then the block, whose size capacity()
    // still has to read from the header. Clearing the fields makes a repeated call harmless.
    for (JSONValue *element = elements_, *last = elements_ + size_; element != last; ++element) {
        element->~JSONValue();
    }
    detail::freeBlock(block(), arrayBlockBytes(capacity()));
    elements_ = nullptr;
    size_ = 0;
}

namespace {

// Copies the elements into an empty array, which a failure leaves empty.
template <typename Elements>
void copyInto(JSONArray& array, const Elements& elements) {
    // When a constructor throws, the array's destructor does not run, so the elements copied so
    // far have to be freed here. Reserving first means that push_back() never has to grow the
    // block.
    try {
        array.reserve(elements.size());
        for (const JSONValue& element : elements) {
            array.push_back(element);
        }
    } catch (...) {
        array.clear();
        throw;
    }
}

} // namespace

JSONArray::JSONArray(std::initializer_list<JSONValue> elements) {
    copyInto(*this, elements);
}

JSONArray::JSONArray(const JSONArray& other) {
    copyInto(*this, other);
}

JSONArray::JSONArray(JSONArray&& other) noexcept
    : elements_(std::exchange(other.elements_, nullptr)), size_(std::exchange(other.size_, 0)) {}

JSONArray& JSONArray::operator=(const JSONArray& other) {
    // The copy is complete before this array changes, so a failed copy leaves it as it was, and
    // the source may be an array nested inside this one.
    if (this != &other) {
        *this = JSONArray(other);
    }
    return *this;
}

JSONArray& JSONArray::operator=(JSONArray&& other) noexcept {
    if (this != &other) {
        // The other array may live inside this one: take it before letting this one go.
        JSONValue* const elements = std::exchange(other.elements_, nullptr);
        const std::uint32_t size = std::exchange(other.size_, 0);
        destroy();
        elements_ = elements;
        size_ = size;
    }
    return *this;
}

JSONArray::~JSONArray() {
    destroy();
}

void JSONArray::reserve(std::size_t count) {
    if (count > capacity()) {
        reallocate(count);
    }
}

// The element must not lie in this array's block, since growing would leave the reference
// dangling; push_back() and emplace_back() pass a local value. If growing throws, size_ and the
// elements stay unchanged.
JSONValue& JSONArray::append(JSONValue& element) {
    if (size_ == capacity()) {
        // Doubling keeps appends cheap on average: the room goes 0, 4, 8, 16, and an array
        // reserved for 5 grows to 10.
        reallocate(std::max<std::size_t>(4, std::size_t{size_} * 2));
    }
    JSONValue* slot = new (elements_ + size_) JSONValue(std::move(element));
    ++size_;
    return *slot;
}

// Needs a non-empty array, as the count is lowered unchecked. The room is kept for later appends.
void JSONArray::pop_back() noexcept {
    --size_;
    elements_[size_].~JSONValue();
}

// Gives back the block as well, so capacity() drops to 0 and a loop that refills the array
// allocates anew.
void JSONArray::clear() noexcept {
    destroy();
}

void JSONArray::adopt(JSONValue* first, std::size_t count) {
    if (count == 0) {
        return;
    }
    // This is the only step that can throw, and it comes before any element is taken, so on
    // failure the caller still owns them all.
    reallocate(count);
    std::memcpy(static_cast<void*>(elements_), first, count * sizeof(JSONValue));
    size_ = static_cast<std::uint32_t>(count);
}

bool operator==(const JSONArray& a, const JSONArray& b) {
    // Arrays of different lengths are unequal; otherwise elements are compared in order by the
    // value operator, strict kinds included.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::string_view kindName(JSONValue::Kind kind) noexcept {
    switch (kind) {
    case JSONValue::Kind::Null:
        return "Null";
    case JSONValue::Kind::Boolean:
        return "Boolean";
    case JSONValue::Kind::Integer:
        return "Integer";
    case JSONValue::Kind::UnsignedInteger:
        return "UnsignedInteger";
    case JSONValue::Kind::Double:
        return "Double";
    case JSONValue::Kind::Decimal:
        return "Decimal";
    case JSONValue::Kind::String:
        return "String";
    case JSONValue::Kind::Data:
        return "Data";
    case JSONValue::Kind::Array:
        return "Array";
    case JSONValue::Kind::Dictionary:
        return "Dictionary";
    case JSONValue::Kind::Object:
        return "Object";
    }
    // Reached only for a number outside the enumeration.
    return "Unknown";
}

namespace {

// Appends to one shared string, so nested values add their text in place and no temporary is built
// for each level.
void appendDescription(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::Null:
        out += "<null>";
        return;
    case JSONValue::Kind::Boolean:
        out += *value.asBool() ? "true" : "false";
        return;
    case JSONValue::Kind::Integer:
        out += std::to_string(*value.asInteger());
        return;
    case JSONValue::Kind::UnsignedInteger:
        out += std::to_string(*value.asUnsignedInteger());
        return;
    case JSONValue::Kind::Double: {
        // The shortest round-trip form of a double takes at most 24 characters, as in
        // "-2.2250738585072014e-308", so the result needs no error check.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value.asDouble());
        out.append(buffer, result.ptr);
        return;
    }
    case JSONValue::Kind::Decimal:
        out += value.asDecimal()->toString();
        return;
    case JSONValue::Kind::String:
        // Strings go in without quotes or escapes, so the string "1" and the number 1 read alike;
        // this text is not JSON.
        out += *value.asString();
        return;
    case JSONValue::Kind::Data:
        out += '<';
        out += std::to_string(value.asData()->bytes.size());
        out += " bytes>";
        return;
    case JSONValue::Kind::Array: {
        out += '(';
        // Empty before the first element and ", " from then on, so nothing trails: three integers
        // give "(1, 2, 3)" and an empty array "()".
        const char* separator = "";
        for (const JSONValue& element : *value.asArray()) {
            out += separator;
            appendDescription(out, element);
            separator = ", ";
        }
        out += ')';
        return;
    }
    case JSONValue::Kind::Dictionary:
        out += '{';
        // Each member ends with its own "; ", the last one too: two members give "{a = 1; b = 2;
        // }".
        for (const auto& [key, member] : *value.asDictionary()) {
            out += key;
            out += " = ";
            appendDescription(out, member);
            out += "; ";
        }
        out += '}';
        return;
    case JSONValue::Kind::Object:
        out += value.asObject() == nullptr ? "<nil>" : value.asObject()->description();
        return;
    }
}

} // namespace

std::string describe(const JSONValue& value) {
    std::string out;
    appendDescription(out, value);
    return out;
}

} // namespace json
