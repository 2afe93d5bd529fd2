#pragma once

#include "support/json/DataScanner.h"
#include "support/json/JSONError.h"
#include "support/json/JSONValue.h"
#include "support/json/TextEncoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Reads JSON values from bytes. It accepts more than strict JSON: a trailing comma in an
// array or object, any escaped character (unless strictEscapeCodes), control bytes in
// strings, and loose number runs read by DataScanner::scanNumber. A failure leaves no
// partial result and reports the code of the outermost container that failed, located at
// its start.
class JSONScanner final : public DataScanner {
public:
    // Containers nest at most this deep; a deeper one fails as its container would fail to
    // read a value, rather than exhausting the stack.
    static constexpr std::size_t kMaximumNestingDepth = 512;

    // Option bits. Values here are always the caller's own, so the bits only record what a
    // caller asked for.
    static constexpr std::uint64_t kOptionMutableContainers = 1;
    static constexpr std::uint64_t kOptionMutableLeaves = 2;

    JSONScanner() = default;

    [[nodiscard]] bool strictEscapeCodes() const noexcept { return strictEscapeCodes_; }
    void setStrictEscapeCodes(bool strict) noexcept { strictEscapeCodes_ = strict; }
    // What a JSON null becomes; none drops nulls from arrays and objects.
    [[nodiscard]] const std::optional<JSONValue>& nullObject() const noexcept {
        return nullObject_;
    }
    void setNullObject(std::optional<JSONValue> nullObject) { nullObject_ = std::move(nullObject); }
    // The encoding tried when the bytes do not decode in the detected one.
    [[nodiscard]] StringEncoding allowedEncoding() const noexcept { return allowedEncoding_; }
    void setAllowedEncoding(StringEncoding encoding) noexcept { allowedEncoding_ = encoding; }
    [[nodiscard]] std::uint64_t options() const noexcept { return options_; }
    void setOptions(std::uint64_t options) noexcept { options_ = options; }

    // Takes the bytes: UTF-16 and UTF-32 (found by their zero bytes) are converted to UTF-8,
    // UTF-8 is checked. Fails with CouldNotDecodeData when they do not decode, leaving the
    // scanner empty. Input of fewer than four bytes is taken as it is.
    bool setData(std::string data, JSONError* error);
    void setData(std::string data) { (void)setData(std::move(data), nullptr); }
    // setData() without taking a copy where the text is UTF-8 already: the scanner then reads
    // the caller's bytes, which must stay as they are until other data is set.
    bool setDataInPlace(std::string_view data, JSONError* error);

    // One value of any kind. Success with no object (none) for null when nullObject is none,
    // and for a word that starts like true, false or null but is not one.
    bool scanJSONObject(std::optional<JSONValue>* object, JSONError* error);
    bool scanJSONDictionary(JSONDictionary* dictionary, JSONError* error);
    bool scanJSONArray(JSONArray* array, JSONError* error);
    bool scanJSONStringConstant(std::string* string, JSONError* error);
    bool scanJSONNumberConstant(JSONValue* number, JSONError* error);

    // The bytes up to the next double quote or backslash; false when there are none.
    bool scanNotQuoteCharactersIntoString(std::string* out);

private:
    bool fail(JSONScannerErrorCode code) noexcept;
    bool report(JSONError* error);

    // Reads into a null value, a new dictionary or array.
    bool valueInto(JSONValue& slot, bool& produced);
    bool dictionaryInto(JSONDictionary& dictionary);
    bool arrayInto(JSONArray& array);
    // The text of the string at the position, after any blanks: a view of the data or of the
    // decoding room, valid until the next string is read.
    bool stringText(std::string_view& text);
    // stringText() with the position at the opening quote.
    bool quotedStringText(std::string_view& text);
    // Makes `out` (empty) hold the text that stringText() gave.
    void storeText(JSONString& out, std::string_view text) const;
    // From the position, which is past any blanks.
    bool numberInto(JSONValue& slot);

    bool strictEscapeCodes_ = false;
    std::optional<JSONValue> nullObject_ = JSONValue();
    StringEncoding allowedEncoding_ = StringEncoding::None;
    std::uint64_t options_ = 0;

    // The members and elements of the containers being read, in the order of their nesting.
    // A container is made at its exact size from its part of the stack once it is complete;
    // its parts move by their bytes, so the stack can grow by reallocation.
    class Stack {
    public:
        Stack() = default;
        Stack(const Stack&) = delete;
        Stack& operator=(const Stack&) = delete;
        ~Stack();

        [[nodiscard]] std::size_t top() const noexcept { return top_; }
        [[nodiscard]] std::byte* at(std::size_t offset) const noexcept { return data_ + offset; }
        // Room for `size` more bytes at the top.
        std::byte* push(std::size_t size) {
            if (capacity_ - top_ < size) {
                grow(size);
            }
            std::byte* room = data_ + top_;
            top_ += size;
            return room;
        }
        void popTo(std::size_t top) noexcept { top_ = top; }

    private:
        void grow(std::size_t size);

        std::byte* data_ = nullptr;
        std::size_t top_ = 0;
        std::size_t capacity_ = 0;
    };

    // The keys of the last dictionary read at each of the first levels. They differ from each
    // other, so a dictionary with the very same keys (a list of similar objects) needs no
    // check of its own.
    static constexpr std::size_t kRememberedLevels = 8;
    [[nodiscard]] bool keysAsBefore(const JSONDictionary::Entry* entries,
                                    std::size_t count) const noexcept;
    void rememberKeys(const JSONDictionary& dictionary);
    // Makes `out` (empty) share the text of the key that the last dictionary at this level had
    // in the same place, when that is the text; false otherwise.
    bool shareKey(JSONString& out, std::string_view text, std::size_t place) const;
    std::array<std::vector<JSONString>, kRememberedLevels> previousKeys_;

    std::size_t depth_ = 0;
    Stack stack_;
    // Room for decoding a string with escapes; it only grows.
    std::vector<unsigned char> decoded_;
    JSONScannerErrorCode failure_ = JSONScannerErrorCode::CouldNotScanObject;
    const unsigned char* failureAt_ = nullptr;
};

} // namespace json
