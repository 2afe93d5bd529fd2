#include "support/json/JSONScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

using Code = JSONScannerErrorCode;

constexpr ByteSet kWhitespace(" \t\n\v\f\r");
constexpr ByteSet kNumberCharacters("0123456789eE-+.");

// The usual gaps are none or one blank (", " and ": " from the service's writer): those end
// here without a loop, whose exit the processor would mispredict at every call.
inline const unsigned char* skipSpace(const unsigned char* p, const unsigned char* end) {
    if (p < end && *p == ' ') {
        ++p;
    }
    if (p == end || !kWhitespace.contains(*p)) {
        return p;
    }
    while (p < end && kWhitespace.contains(*p)) {
        ++p;
    }
    return p;
}

// The first double quote or backslash at or after p, or end. Strings are searched sixteen bytes
// at a time where the processor compares that many at once, else eight: in a word, a byte
// equal to the one sought leaves a zero byte in the exclusive or, and the lowest flagged byte
// of the zero test is always a true one.
inline const unsigned char* findQuoteOrBackslash(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i quoteBytes = _mm_set1_epi8('"');
    const __m128i backslashBytes = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quoteBytes), _mm_cmpeq_epi8(bytes, backslashBytes)));
        if (found != 0) {
            return p + std::countr_zero(static_cast<unsigned>(found));
        }
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            const std::uint64_t quotes = word ^ (kOnes * '"');
            const std::uint64_t backslashes = word ^ (kOnes * '\\');
            const std::uint64_t found = ((quotes - kOnes) & ~quotes & kHighs) |
                                        ((backslashes - kOnes) & ~backslashes & kHighs);
            if (found != 0) {
                return p + (std::countr_zero(found) >> 3);
            }
            p += 8;
        }
    }
    while (p < end && *p != '"' && *p != '\\') {
        ++p;
    }
    return p;
}

// The value of each hexadecimal digit; -1 for every other byte.
constexpr std::array<std::int8_t, 256> makeHexValues() {
    std::array<std::int8_t, 256> table{};
    for (std::size_t c = 0; c < 256; ++c) {
        table[c] = -1;
    }
    for (int d = 0; d < 10; ++d) {
        table['0' + d] = static_cast<std::int8_t>(d);
    }
    for (int d = 0; d < 6; ++d) {
        table['a' + d] = static_cast<std::int8_t>(10 + d);
        table['A' + d] = static_cast<std::int8_t>(10 + d);
    }
    return table;
}
constexpr std::array<std::int8_t, 256> kHexValues = makeHexValues();

// The code unit that four hexadecimal digits spell; false when a byte is none. The digits are
// checked together: a byte that is none makes their or negative.
bool hexCodeUnit(const unsigned char* digits, char32_t& unit) {
    const int values[4] = {kHexValues[digits[0]], kHexValues[digits[1]], kHexValues[digits[2]],
                           kHexValues[digits[3]]};
    if ((values[0] | values[1] | values[2] | values[3]) < 0) {
        return false;
    }
    unit =
        static_cast<char32_t>((values[0] << 12) | (values[1] << 8) | (values[2] << 4) | values[3]);
    return true;
}

// Writes one UTF-16 code unit from a "\u" escape after the text decoded so far, [begin, end).
// A low surrogate right after a high one (the text's last code unit) joins it into one
// character; any other surrogate stays alone in its three-byte form.
unsigned char* putCodeUnit(unsigned char* begin, unsigned char* end, char32_t unit) {
    if (unit >= 0xDC00 && unit <= 0xDFFF && end - begin >= 3) {
        const unsigned char* tail = end - 3;
        if (tail[0] == 0xED && (tail[1] & 0xF0) == 0xA0) {
            const char32_t high = 0xD000 | ((tail[1] & 0x3Fu) << 6) | (tail[2] & 0x3Fu);
            return writeUTF8(end - 3, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        }
    }
    return writeUTF8(end, unit);
}

// Copies the bytes [from, to) to `out`, with a word of slack after `out`'s room; returns the
// end of what it copied. The runs between escapes are a few bytes each: whole words, with
// at most seven bytes too many that the next run overwrites, cost less than a call that
// branches on the size, whenever the data goes on far enough to read them.
unsigned char* copyRun(unsigned char* out, const unsigned char* from, const unsigned char* to,
                       const unsigned char* dataEnd) {
    const std::ptrdiff_t size = to - from;
    if (dataEnd - from >= ((size + 7) & ~std::ptrdiff_t{7})) {
        for (std::ptrdiff_t n = 0; n < size; n += 8) {
            std::memcpy(out + n, from + n, 8);
        }
    } else {
        std::memcpy(out, from, static_cast<std::size_t>(size));
    }
    return out + size;
}

// Counts one level of nesting for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    std::size_t& depth_;
};

} // namespace

bool JSONScanner::setData(std::string data, JSONError* error) {
    if (data.size() < 4) {
        const bool valid = isValidUTF8(data);
        DataScanner::setData(std::move(data));
        validUTF8_ = valid;
        return true;
    }
    const StringEncoding encoding = detectJSONEncoding(data);
    if (encoding == StringEncoding::UTF8 && isValidUTF8(data)) {
        setValidatedData(std::move(data));
        return true;
    }
    std::optional<std::string> converted;
    if (encoding != StringEncoding::UTF8) {
        converted = convertToUTF8(data, encoding);
    }
    if (!converted && allowedEncoding_ != StringEncoding::None) {
        converted = convertToUTF8(data, allowedEncoding_);
    }
    if (!converted) {
        DataScanner::setData({});
        fail(Code::CouldNotDecodeData);
        return report(error);
    }
    setValidatedData(std::move(*converted));
    return true;
}

bool JSONScanner::setDataInPlace(std::string_view data, JSONError* error) {
    if (data.size() >= 4 && detectJSONEncoding(data) == StringEncoding::UTF8 && isValidUTF8(data)) {
        borrowValidatedData(data);
        return true;
    }
    return setData(std::string(data), error);
}

JSONScanner::Stack::~Stack() {
    std::free(data_);
}

void JSONScanner::Stack::grow(std::size_t size) {
    const std::size_t capacity = std::max<std::size_t>({capacity_ * 2, top_ + size, 1024});
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<std::byte*>(grown);
    capacity_ = capacity;
}

namespace {

// For an inline text of each size: the bits of its two words that hold the text, and the tag
// in the second word. Taken from a table rather than by a branch on the size, which the
// processor could not foresee.
struct InlineMasks {
    std::uint64_t low;
    std::uint64_t high;
    std::uint64_t tag;
};

constexpr std::array<InlineMasks, JSONString::kInlineCapacity + 1> makeInlineMasks() {
    std::array<InlineMasks, JSONString::kInlineCapacity + 1> table{};
    for (std::size_t size = 0; size < table.size(); ++size) {
        auto keep = [](std::size_t bytes) {
            return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
        };
        table[size].low = keep(size);
        table[size].high = size > 8 ? keep(size - 8) : 0;
        table[size].tag = std::uint64_t{JSONString::kInlineCapacity - size}
                          << (8 * (detail::kTagOffset - 8));
    }
    return table;
}
constexpr std::array<InlineMasks, JSONString::kInlineCapacity + 1> kInlineMasks = makeInlineMasks();

} // namespace

inline void JSONScanner::storeText(JSONString& out, std::string_view text) const {
    // A short text is taken as a whole word pair when the bytes after it may be read: those
    // past its end are covered by its terminating zero and its tag, or left unused.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const bool inData = bytes >= start_ && bytes <= end_;
    const unsigned char* limit = inData ? end_ : decoded_.data() + decoded_.size();
    const std::size_t size = text.size();
    if (size <= JSONString::kInlineCapacity &&
        limit - bytes >= static_cast<std::ptrdiff_t>(detail::kSlotSize)) {
        // The bytes after the text are cleared, as JSONString keeps them.
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, bytes, 8);
        std::memcpy(&high, bytes + 8, 8);
        if constexpr (std::endian::native == std::endian::little) {
            const InlineMasks& masks = kInlineMasks[size];
            // With its tag, in one store (see detail::storeSlot()).
            detail::storeSlot(out.bytes_, low & masks.low, (high & masks.high) | masks.tag);
            return;
        }
    }
    out.construct(text.data(), text.size());
}

bool JSONScanner::fail(JSONScannerErrorCode code) noexcept {
    failure_ = code;
    failureAt_ = current_;
    return false;
}

bool JSONScanner::report(JSONError* error) {
    if (error != nullptr) {
        const unsigned char* position = current_;
        current_ = failureAt_;
        *error = makeScannerError(failure_, userInfoForScanLocation());
        current_ = position;
    }
    return false;
}

bool JSONScanner::scanJSONObject(std::optional<JSONValue>* object, JSONError* error) {
    depth_ = 0;
    JSONValue value;
    bool produced = false;
    if (!valueInto(value, produced)) {
        return report(error);
    }
    if (object != nullptr) {
        *object = produced ? std::optional<JSONValue>(std::move(value)) : std::nullopt;
    }
    return true;
}

bool JSONScanner::scanJSONDictionary(JSONDictionary* dictionary, JSONError* error) {
    depth_ = 0;
    JSONDictionary result;
    if (!dictionaryInto(result)) {
        return report(error);
    }
    if (dictionary != nullptr) {
        *dictionary = std::move(result);
    }
    return true;
}

bool JSONScanner::scanJSONArray(JSONArray* array, JSONError* error) {
    depth_ = 0;
    JSONArray result;
    if (!arrayInto(result)) {
        return report(error);
    }
    if (array != nullptr) {
        *array = std::move(result);
    }
    return true;
}

bool JSONScanner::scanJSONStringConstant(std::string* string, JSONError* error) {
    std::string_view text;
    if (!stringText(text)) {
        return report(error);
    }
    if (string != nullptr) {
        string->assign(text);
    }
    return true;
}

bool JSONScanner::scanJSONNumberConstant(JSONValue* number, JSONError* error) {
    JSONValue result;
    current_ = skipSpace(current_, end_);
    if (!numberInto(result)) {
        return report(error);
    }
    if (number != nullptr) {
        *number = std::move(result);
    }
    return true;
}

bool JSONScanner::scanNotQuoteCharactersIntoString(std::string* out) {
    const unsigned char* stop = findQuoteOrBackslash(current_, end_);
    if (stop == current_ || !decodes(current_, stop)) {
        return false;
    }
    if (out != nullptr) {
        out->assign(reinterpret_cast<const char*>(current_),
                    static_cast<std::size_t>(stop - current_));
    }
    current_ = stop;
    return true;
}

bool JSONScanner::valueInto(JSONValue& slot, bool& produced) {
    current_ = skipSpace(current_, end_);
    produced = true;
    if (current_ == end_) {
        return fail(Code::CouldNotScanObject);
    }
    auto word = [&](std::string_view text) {
        if (static_cast<std::size_t>(end_ - current_) >= text.size() &&
            std::memcmp(current_, text.data(), text.size()) == 0) {
            current_ += text.size();
            return true;
        }
        return false;
    };
    switch (*current_) {
    case '{':
        return dictionaryInto(*new (slot.storage_) JSONDictionary());
    case '[':
        return arrayInto(*new (slot.storage_) JSONArray());
    case '"':
    case '\'': {
        std::string_view text;
        if (!(*current_ == '"' ? quotedStringText(text) : stringText(text))) {
            return false;
        }
        storeText(*new (slot.storage_) JSONString(), text);
        return true;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return numberInto(slot);
    case 't':
        produced = word("true");
        if (produced) {
            slot.setScalar(true, detail::kBooleanTag);
        }
        return true;
    case 'f':
        produced = word("false");
        if (produced) {
            slot.setScalar(false, detail::kBooleanTag);
        }
        return true;
    case 'n':
        produced = word("null") && nullObject_.has_value();
        if (produced) {
            slot = *nullObject_;
        }
        return true;
    default:
        return fail(Code::CouldNotScanObject);
    }
}

namespace {

// Runs its action when it goes out of scope.
template <typename Action>
class OnExit {
public:
    explicit OnExit(Action action) : action_(std::move(action)) {}
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;
    ~OnExit() { action_(); }

private:
    Action action_;
};

} // namespace

bool JSONScanner::dictionaryInto(JSONDictionary& dictionary) {
    const unsigned char* const saved = current_;
    current_ = skipSpace(current_, end_);
    if (current_ == end_ || *current_ != '{') {
        return fail(Code::DictionaryStartCharacterMissing);
    }
    auto failAtStart = [&](Code code) {
        current_ = saved;
        return fail(code);
    };
    if (depth_ >= kMaximumNestingDepth) {
        return failAtStart(Code::DictionaryValueScanFailed);
    }
    const DepthGuard level(depth_);
    // Members are read onto the stack and the dictionary takes them at once, at its exact
    // size. Should it fail, those read are freed.
    using Entry = JSONDictionary::Entry;
    const std::size_t base = stack_.top();
    const OnExit release([&] {
        for (std::size_t at = base; at < stack_.top(); at += sizeof(Entry)) {
            std::launder(reinterpret_cast<Entry*>(stack_.at(at)))->~Entry();
        }
        stack_.popTo(base);
    });
    ++current_;
    for (;;) {
        current_ = skipSpace(current_, end_);
        if (current_ < end_ && *current_ == '}') {
            break;
        }
        std::string_view keyText;
        if (!(current_ < end_ && *current_ == '"' ? quotedStringText(keyText)
                                                  : stringText(keyText))) {
            return failAtStart(Code::DictionaryKeyScanFailed);
        }
        // The member is made at the top of the stack; a nested container moves the stack, so
        // it is found again by its offset.
        const std::size_t at = stack_.top();
        auto* entry = new (stack_.push(sizeof(Entry))) Entry();
        if (keyText.size() <= JSONString::kInlineCapacity ||
            !shareKey(entry->first, keyText, (at - base) / sizeof(Entry))) {
            storeText(entry->first, keyText);
        }
        current_ = skipSpace(current_, end_);
        if (current_ == end_ || *current_ != ':') {
            return failAtStart(Code::DictionaryKeyNotTerminated);
        }
        ++current_;
        bool produced = false;
        JSONValue value;
        if (!valueInto(value, produced)) {
            return failAtStart(Code::DictionaryValueScanFailed);
        }
        // A value with no object (a dropped null, a word that is none) stores nothing.
        if (produced) {
            entry = std::launder(reinterpret_cast<Entry*>(stack_.at(at)));
            std::memcpy(static_cast<void*>(&entry->second), &value, sizeof value);
            value.setTag(detail::kNullTag);
        } else {
            std::launder(reinterpret_cast<Entry*>(stack_.at(at)))->~Entry();
            stack_.popTo(at);
        }
        current_ = skipSpace(current_, end_);
        if (current_ < end_ && *current_ == ',') {
            ++current_;
            continue;
        }
        if (current_ == end_ || *current_ != '}') {
            return failAtStart(Code::DictionaryKeyValuePairNoDelimiter);
        }
    }
    if (current_ == end_ || *current_ != '}') {
        return failAtStart(Code::DictionaryNotTerminated);
    }
    ++current_;
    const std::size_t count = (stack_.top() - base) / sizeof(Entry);
    Entry* const entries = std::launder(reinterpret_cast<Entry*>(stack_.at(base)));
    const bool asBefore = keysAsBefore(entries, count);
    dictionary.adopt(entries, count, asBefore);
    stack_.popTo(base);
    if (!asBefore) {
        rememberKeys(dictionary);
    }
    return true;
}

bool JSONScanner::shareKey(JSONString& out, std::string_view text, std::size_t place) const {
    if (depth_ >= kRememberedLevels) {
        return false;
    }
    const std::vector<JSONString>& keys = previousKeys_[depth_];
    if (place < keys.size() && keys[place] == text) {
        out = keys[place];
        return true;
    }
    return false;
}

bool JSONScanner::keysAsBefore(const JSONDictionary::Entry* entries,
                               std::size_t count) const noexcept {
    if (depth_ >= kRememberedLevels) {
        return false;
    }
    const std::vector<JSONString>& keys = previousKeys_[depth_];
    if (keys.size() != count) {
        return false;
    }
    for (std::size_t n = 0; n < count; ++n) {
        if (!entries[n].first.sameText(keys[n])) {
            return false;
        }
    }
    return true;
}

void JSONScanner::rememberKeys(const JSONDictionary& dictionary) {
    if (depth_ >= kRememberedLevels) {
        return;
    }
    std::vector<JSONString>& keys = previousKeys_[depth_];
    keys.clear();
    if (dictionary.size() > 32) {
        return;
    }
    keys.reserve(dictionary.size());
    for (const JSONDictionary::Entry& entry : dictionary) {
        keys.push_back(entry.first);
    }
}

bool JSONScanner::arrayInto(JSONArray& array) {
    const unsigned char* const saved = current_;
    current_ = skipSpace(current_, end_);
    if (current_ == end_ || *current_ != '[') {
        return fail(Code::ArrayStartCharacterMissing);
    }
    auto failAtStart = [&](Code code) {
        current_ = saved;
        return fail(code);
    };
    if (depth_ >= kMaximumNestingDepth) {
        return failAtStart(Code::ArrayValueScanFailed);
    }
    const DepthGuard level(depth_);
    // Elements are read onto the stack, as members are above.
    const std::size_t base = stack_.top();
    const OnExit release([&] {
        for (std::size_t at = base; at < stack_.top(); at += sizeof(JSONValue)) {
            std::launder(reinterpret_cast<JSONValue*>(stack_.at(at)))->~JSONValue();
        }
        stack_.popTo(base);
    });
    ++current_;
    current_ = skipSpace(current_, end_);
    while (current_ == end_ || *current_ != ']') {
        JSONValue element;
        bool produced = false;
        if (!valueInto(element, produced)) {
            return failAtStart(Code::ArrayValueScanFailed);
        }
        if (produced) {
            std::memcpy(stack_.push(sizeof element), &element, sizeof element);
            element.setTag(detail::kNullTag);
        } else if (nullObject_) {
            return fail(Code::ArrayValueIsNull);
        }
        current_ = skipSpace(current_, end_);
        const bool comma = current_ < end_ && *current_ == ',';
        if (comma) {
            ++current_;
        }
        current_ = skipSpace(current_, end_);
        if (!comma) {
            break;
        }
    }
    if (current_ == end_ || *current_ != ']') {
        return failAtStart(Code::ArrayNotTerminated);
    }
    ++current_;
    const std::size_t count = (stack_.top() - base) / sizeof(JSONValue);
    array.adopt(std::launder(reinterpret_cast<JSONValue*>(stack_.at(base))), count);
    stack_.popTo(base);
    return true;
}

bool JSONScanner::stringText(std::string_view& text) {
    const unsigned char* const saved = current_;
    current_ = skipSpace(current_, end_);
    if (current_ == end_ || *current_ != '"') {
        current_ = saved;
        return fail(Code::StringNotStartedWithQuote);
    }
    return quotedStringText(text);
}

bool JSONScanner::quotedStringText(std::string_view& text) {
    const unsigned char* const saved = current_;
    ++current_;
    // The usual string has no escape: take it in one piece.
    const unsigned char* stop = findQuoteOrBackslash(current_, end_);
    if (stop < end_ && *stop == '"' && decodes(current_, stop)) {
        text = std::string_view(reinterpret_cast<const char*>(current_),
                                static_cast<std::size_t>(stop - current_));
        current_ = stop + 1;
        return true;
    }
    // The text is decoded into the scanner's own buffer, whose room is checked once for each
    // run between escapes and once for each escape, and then stored at its exact size (inline
    // when it is short). Past the room there is always a word of slack for copyRun() and two
    // for storeText().
    constexpr std::size_t kSlack = 16;
    constexpr std::size_t kLongestEscape = 4;
    if (decoded_.size() < 256) {
        decoded_.resize(256);
    }
    unsigned char* decoded = decoded_.data();
    unsigned char* written = decoded;
    unsigned char* limit = decoded + decoded_.size() - kSlack;
    auto makeRoom = [&](std::size_t more) {
        if (static_cast<std::size_t>(limit - written) < more) {
            const auto used = static_cast<std::size_t>(written - decoded);
            decoded_.resize(std::max(decoded_.size() * 2, used + more + kSlack));
            decoded = decoded_.data();
            written = decoded + used;
            limit = decoded + decoded_.size() - kSlack;
        }
    };
    for (;;) {
        if (stop > current_) {
            if (!decodes(current_, stop)) {
                return fail(Code::StringNotTerminated);
            }
            makeRoom(static_cast<std::size_t>(stop - current_));
            written = copyRun(written, current_, stop, end_);
            current_ = stop;
        }
        if (current_ == end_) {
            return fail(Code::StringNotTerminated);
        }
        if (*current_ == '"') {
            ++current_;
            text = std::string_view(reinterpret_cast<const char*>(decoded),
                                    static_cast<std::size_t>(written - decoded));
            return true;
        }
        // A backslash: the escape is the byte after it.
        makeRoom(kLongestEscape);
        ++current_;
        const int escape = current_ < end_ ? *current_ : -1;
        switch (escape) {
        case '"':
        case '/':
        case '\\':
            *written++ = static_cast<unsigned char>(escape);
            ++current_;
            break;
        case 'b':
            *written++ = '\b';
            ++current_;
            break;
        case 'f':
            *written++ = '\f';
            ++current_;
            break;
        case 'n':
            *written++ = '\n';
            ++current_;
            break;
        case 'r':
            *written++ = '\r';
            ++current_;
            break;
        case 't':
            *written++ = '\t';
            ++current_;
            break;
        case 'u':
            // Escaped characters come in runs (a word in another script, as the service writes
            // it): the run is decoded here, one escape after the other.
            for (;;) {
                char32_t unit = 0;
                if (end_ - current_ < 5 || !hexCodeUnit(current_ + 1, unit)) {
                    current_ = saved;
                    return fail(Code::StringUnicodeNotDecoded);
                }
                written = putCodeUnit(decoded, written, unit);
                current_ += 5;
                if (end_ - current_ < 6 || current_[0] != '\\' || current_[1] != 'u') {
                    break;
                }
                makeRoom(kLongestEscape);
                ++current_;
            }
            break;
        default:
            if (strictEscapeCodes_) {
                current_ = saved;
                return fail(Code::StringUnknownEscapeCode);
            }
            // The escaped byte stands for itself (a lead byte is followed by the rest of its
            // character in the next run).
            if (escape >= 0) {
                *written++ = static_cast<unsigned char>(escape);
                ++current_;
            }
            break;
        }
        stop = findQuoteOrBackslash(current_, end_);
    }
}

bool JSONScanner::numberInto(JSONValue& slot) {
    // Most numbers are short plain integers: read those at once, and give anything else (a
    // point, an exponent, a leading zero, many digits) to the full rule below.
    {
        const bool negative = current_ < end_ && *current_ == '-';
        const unsigned char* digits = current_ + (negative ? 1 : 0);
        const unsigned char* p = digits;
        std::uint64_t value = 0;
        while (p < end_ && *p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            ++p;
        }
        const std::ptrdiff_t count = p - digits;
        if (count > 0 && count <= 18 && (*digits != '0' || count == 1) &&
            (p == end_ || !kNumberCharacters.contains(*p))) {
            if (negative) {
                slot.setScalar(-static_cast<std::int64_t>(value), detail::kIntegerTag);
            } else {
                slot.setScalar(value, detail::kUnsignedIntegerTag);
            }
            current_ = p;
            return true;
        }
    }
    const unsigned char* p = current_;
    while (p < end_ && kNumberCharacters.contains(*p)) {
        ++p;
    }
    if (p == current_ || !numberFromRun(current_, p, slot)) {
        return fail(Code::NumberNotScannable);
    }
    current_ = p;
    return true;
}

} // namespace json
