#pragma once

#include "support/json/JSONDecimal.h"
#include "support/json/JSONDictionary.h"
#include "support/json/JSONForeignObject.h"
#include "support/json/JSONString.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace json {

class JSONValue;

// Raw bytes in a value tree. The serializer writes them as a string of their UTF-8 text.
struct JSONData {
    std::string bytes;
    friend bool operator==(const JSONData&, const JSONData&) = default;
};

// The elements of a JSON array, side by side in one heap block whose room is kept in a word
// before them; the array itself is a pointer, a count and the tag it shares with JSONValue.
class JSONArray {
public:
    using value_type = JSONValue;
    using iterator = JSONValue*;
    using const_iterator = const JSONValue*;
    using size_type = std::size_t;

    JSONArray() noexcept = default;
    JSONArray(std::initializer_list<JSONValue> elements);
    JSONArray(const JSONArray& other);
    JSONArray(JSONArray&& other) noexcept;
    JSONArray& operator=(const JSONArray& other);
    JSONArray& operator=(JSONArray&& other) noexcept;
    ~JSONArray();

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::size_t capacity() const noexcept;
    [[nodiscard]] JSONValue* begin() noexcept;
    [[nodiscard]] JSONValue* end() noexcept;
    [[nodiscard]] const JSONValue* begin() const noexcept;
    [[nodiscard]] const JSONValue* end() const noexcept;
    [[nodiscard]] JSONValue* data() noexcept { return elements_; }
    [[nodiscard]] const JSONValue* data() const noexcept { return elements_; }
    [[nodiscard]] JSONValue& operator[](std::size_t n) noexcept;
    [[nodiscard]] const JSONValue& operator[](std::size_t n) const noexcept;
    [[nodiscard]] JSONValue& front() noexcept;
    [[nodiscard]] const JSONValue& front() const noexcept;
    [[nodiscard]] JSONValue& back() noexcept;
    [[nodiscard]] const JSONValue& back() const noexcept;

    void reserve(std::size_t count);
    void push_back(const JSONValue& element);
    void push_back(JSONValue&& element);
    template <typename... Args>
    JSONValue& emplace_back(Args&&... args);
    void pop_back() noexcept;
    void clear() noexcept;

    friend bool operator==(const JSONArray& a, const JSONArray& b);

private:
    // The scanner collects elements on a stack of its own and hands them over at once.
    friend class JSONScanner;

    [[nodiscard]] std::byte* block() const noexcept;
    void reallocate(std::size_t count);
    // Puts the element (moved from) at the end, with room made first.
    JSONValue& append(JSONValue& element);
    void destroy() noexcept;
    // Takes the elements [first, first + count) by their bytes (their owner forgets them).
    // The array must be empty.
    void adopt(JSONValue* first, std::size_t count);

    JSONValue* elements_ = nullptr;
    std::uint32_t size_ = 0;
    [[maybe_unused]] std::uint8_t spare_[3] = {};
    [[maybe_unused]] std::uint8_t tag_ = detail::kArrayTag;
};

static_assert(sizeof(JSONArray) == detail::kSlotSize);

// One JSON value. Numbers keep the kind they were read or made as: a signed integer (text
// with a minus sign), an unsigned integer (plain digits), an exact decimal (text with a
// point) or a double (made by the program). Strings are UTF-8; a UTF-16 surrogate that a
// "\u" escape left without its partner is kept in the generalised UTF-8 form (three bytes
// ED A0..BF xx), so that no code unit is lost; see toUTF16().
//
// A value is sixteen bytes: numbers, booleans and strings of up to 15 bytes inline; a longer
// string, an array or a dictionary as its own pointer and count; the rare decimal, raw data
// and foreign object boxed on the heap. Every kind moves by its bytes.
class JSONValue {
public:
    enum class Kind : std::uint8_t {
        Null,
        Boolean,
        Integer,
        UnsignedInteger,
        Double,
        Decimal,
        String,
        Data,
        Array,
        Dictionary,
        Object,
    };

    JSONValue() noexcept { setTag(detail::kNullTag); }
    JSONValue(std::nullptr_t) noexcept { setTag(detail::kNullTag); }
    JSONValue(bool value) noexcept { setScalar(value, detail::kBooleanTag); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) JSONValue(T value)
    noexcept {
        if constexpr (std::signed_integral<T>) {
            setScalar(static_cast<std::int64_t>(value), detail::kIntegerTag);
        } else {
            setScalar(static_cast<std::uint64_t>(value), detail::kUnsignedIntegerTag);
        }
    }
    JSONValue(double value) noexcept { setScalar(value, detail::kDoubleTag); }
    JSONValue(JSONDecimal value);
    JSONValue(JSONString value) noexcept { new (storage_) JSONString(std::move(value)); }
    JSONValue(const std::string& value) { new (storage_) JSONString(value); }
    JSONValue(std::string_view value) { new (storage_) JSONString(value); }
    JSONValue(const char* value) { new (storage_) JSONString(value); }
    JSONValue(JSONData value);
    JSONValue(JSONArray value) noexcept { new (storage_) JSONArray(std::move(value)); }
    JSONValue(JSONDictionary value) noexcept { new (storage_) JSONDictionary(std::move(value)); }
    JSONValue(std::shared_ptr<const JSONForeignObject> value);

    JSONValue(const JSONValue& other) {
        if (other.tag() < detail::kOwningTags) {
            std::memcpy(storage_, other.storage_, sizeof storage_);
        } else {
            copyOwning(other);
        }
    }
    JSONValue(JSONValue&& other) noexcept {
        std::memcpy(storage_, other.storage_, sizeof storage_);
        other.setTag(detail::kNullTag);
    }
    JSONValue& operator=(const JSONValue& other) {
        if (this != &other) {
            *this = JSONValue(other);
        }
        return *this;
    }
    JSONValue& operator=(JSONValue&& other) noexcept {
        if (this != &other) {
            // The other value may live inside this one: take it before letting this one go.
            alignas(8) unsigned char taken[detail::kSlotSize];
            std::memcpy(taken, other.storage_, sizeof taken);
            other.setTag(detail::kNullTag);
            destroy();
            std::memcpy(storage_, taken, sizeof storage_);
        }
        return *this;
    }
    ~JSONValue() { destroy(); }

    [[nodiscard]] Kind kind() const noexcept {
        const std::uint8_t t = tag();
        return t <= detail::kInlineStringMaxTag ? Kind::String : kindOfTag(t);
    }
    [[nodiscard]] bool isNull() const noexcept { return tag() == detail::kNullTag; }
    [[nodiscard]] bool isNumber() const noexcept;

    // The value when it is of that kind, else nullptr.
    [[nodiscard]] const bool* asBool() const noexcept {
        return tag() == detail::kBooleanTag ? payload<bool>() : nullptr;
    }
    [[nodiscard]] const std::int64_t* asInteger() const noexcept {
        return tag() == detail::kIntegerTag ? payload<std::int64_t>() : nullptr;
    }
    [[nodiscard]] const std::uint64_t* asUnsignedInteger() const noexcept {
        return tag() == detail::kUnsignedIntegerTag ? payload<std::uint64_t>() : nullptr;
    }
    [[nodiscard]] const double* asDouble() const noexcept {
        return tag() == detail::kDoubleTag ? payload<double>() : nullptr;
    }
    [[nodiscard]] const JSONDecimal* asDecimal() const noexcept {
        return tag() == detail::kDecimalTag ? *payload<JSONDecimal*>() : nullptr;
    }
    [[nodiscard]] const JSONString* asString() const noexcept {
        return isString() ? payload<JSONString>() : nullptr;
    }
    [[nodiscard]] JSONString* asString() noexcept {
        return isString() ? payload<JSONString>() : nullptr;
    }
    [[nodiscard]] const JSONData* asData() const noexcept {
        return tag() == detail::kDataTag ? *payload<JSONData*>() : nullptr;
    }
    [[nodiscard]] const JSONArray* asArray() const noexcept {
        return tag() == detail::kArrayTag ? payload<JSONArray>() : nullptr;
    }
    [[nodiscard]] JSONArray* asArray() noexcept {
        return tag() == detail::kArrayTag ? payload<JSONArray>() : nullptr;
    }
    [[nodiscard]] const JSONDictionary* asDictionary() const noexcept {
        return tag() == detail::kDictionaryTag ? payload<JSONDictionary>() : nullptr;
    }
    [[nodiscard]] JSONDictionary* asDictionary() noexcept {
        return tag() == detail::kDictionaryTag ? payload<JSONDictionary>() : nullptr;
    }
    [[nodiscard]] const JSONForeignObject* asObject() const noexcept {
        return tag() == detail::kObjectTag ? (*payload<ForeignBox*>())->get() : nullptr;
    }

    // Any number as a double (decimals rounded to the nearest); none for other kinds.
    [[nodiscard]] std::optional<double> numberAsDouble() const noexcept;

    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    // The scanner builds values in place.
    friend class JSONScanner;

    using ForeignBox = std::shared_ptr<const JSONForeignObject>;

    [[nodiscard]] std::uint8_t tag() const noexcept { return storage_[detail::kTagOffset]; }
    [[nodiscard]] static constexpr Kind kindOfTag(std::uint8_t tag) noexcept {
        switch (tag) {
        case detail::kNullTag:
            return Kind::Null;
        case detail::kBooleanTag:
            return Kind::Boolean;
        case detail::kIntegerTag:
            return Kind::Integer;
        case detail::kUnsignedIntegerTag:
            return Kind::UnsignedInteger;
        case detail::kDoubleTag:
            return Kind::Double;
        case detail::kDecimalTag:
            return Kind::Decimal;
        case detail::kDataTag:
            return Kind::Data;
        case detail::kArrayTag:
            return Kind::Array;
        case detail::kDictionaryTag:
            return Kind::Dictionary;
        case detail::kObjectTag:
            return Kind::Object;
        default:
            return Kind::String;
        }
    }
    void setTag(std::uint8_t tag) noexcept { storage_[detail::kTagOffset] = tag; }
    [[nodiscard]] bool isString() const noexcept {
        return tag() <= detail::kInlineStringMaxTag || tag() == detail::kHeapStringTag;
    }
    template <typename T>
    [[nodiscard]] const T* payload() const noexcept {
        return std::launder(reinterpret_cast<const T*>(storage_));
    }
    template <typename T>
    [[nodiscard]] T* payload() noexcept {
        return std::launder(reinterpret_cast<T*>(storage_));
    }
    // The payload and the tag in one store (see detail::storeSlot()).
    template <typename T>
    void setScalar(T value, std::uint8_t tag) noexcept {
        static_assert(sizeof(T) <= 8);
        std::uint64_t payload = 0;
        std::memcpy(&payload, &value, sizeof value);
        detail::storeSlot(storage_, payload, std::uint64_t{tag} << (8 * (detail::kTagOffset - 8)));
    }
    void copyOwning(const JSONValue& other);
    void destroy() noexcept {
        if (tag() >= detail::kOwningTags) {
            destroyOwning();
        }
    }
    void destroyOwning() noexcept;

    alignas(8) unsigned char storage_[detail::kSlotSize];
};

static_assert(sizeof(JSONValue) == detail::kSlotSize);

// A member of a dictionary.
struct JSONDictionaryEntry {
    JSONString first;
    JSONValue second;
};

static_assert(sizeof(JSONDictionaryEntry) == 2 * detail::kSlotSize);

// JSONArray's element access, once JSONValue is complete.
inline JSONValue* JSONArray::begin() noexcept {
    return elements_;
}
inline JSONValue* JSONArray::end() noexcept {
    return elements_ + size_;
}
inline const JSONValue* JSONArray::begin() const noexcept {
    return elements_;
}
inline const JSONValue* JSONArray::end() const noexcept {
    return elements_ + size_;
}
inline JSONValue& JSONArray::operator[](std::size_t n) noexcept {
    return elements_[n];
}
inline const JSONValue& JSONArray::operator[](std::size_t n) const noexcept {
    return elements_[n];
}
inline JSONValue& JSONArray::front() noexcept {
    return elements_[0];
}
inline const JSONValue& JSONArray::front() const noexcept {
    return elements_[0];
}
inline JSONValue& JSONArray::back() noexcept {
    return elements_[size_ - 1];
}
inline const JSONValue& JSONArray::back() const noexcept {
    return elements_[size_ - 1];
}

inline JSONDictionary::const_iterator JSONDictionary::begin() const noexcept {
    return entries_;
}
inline JSONDictionary::const_iterator JSONDictionary::end() const noexcept {
    return entries_ + size_;
}

template <typename... Args>
JSONValue& JSONArray::emplace_back(Args&&... args) {
    // Made before the room is, so that an argument from this array stays valid.
    JSONValue element(std::forward<Args>(args)...);
    return append(element);
}

inline void JSONArray::push_back(const JSONValue& element) {
    JSONValue copy(element);
    append(copy);
}

inline void JSONArray::push_back(JSONValue&& element) {
    JSONValue taken(std::move(element));
    append(taken);
}

// The kind's name, as serialization errors show it.
[[nodiscard]] std::string_view kindName(JSONValue::Kind kind) noexcept;

// A readable text of the value for error messages: strings and numbers as their text, null
// as "<null>", arrays as "(a, b)", dictionaries as "{key = value; }".
[[nodiscard]] std::string describe(const JSONValue& value);

} // namespace json
