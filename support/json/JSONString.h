#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace detail {

// Every piece of a value tree (a value, a string, an array, a dictionary) is sixteen bytes
// whose last byte tells what they hold, so that a value can hold a string, an array or a
// dictionary in place and hand out a pointer to it. Tags 0 to 15 are inline strings (the tag
// is the room left after the text, so a full one ends with the tag as its terminating zero).
// Tags from kOwningTags up own memory that has to be freed; the others are copied as bytes.
enum Tag : std::uint8_t {
    kInlineStringMaxTag = 15,
    kNullTag = 16,
    kBooleanTag,
    kIntegerTag,
    kUnsignedIntegerTag,
    kDoubleTag,
    kOwningTags = 32,
    kHeapStringTag = kOwningTags,
    kDecimalTag,
    kDataTag,
    kArrayTag,
    kDictionaryTag,
    kObjectTag,
};

constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kTagOffset = kSlotSize - 1;

[[noreturn]] void throwTooLong();

// Writes a slot's sixteen bytes, given as two words, in one store. A slot is often moved right
// after it is written, and a processor hands a store on to a later load only when the load
// does not reach past it: a slot written in pieces would be read back slowly.
inline void storeSlot(void* slot, std::uint64_t low, std::uint64_t high) noexcept {
#if defined(__SSE2__)
    _mm_storeu_si128(static_cast<__m128i*>(slot),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
    const std::uint64_t words[2] = {low, high};
    std::memcpy(slot, words, sizeof words);
#endif
}

} // namespace detail

// The text of a JSON string or key: UTF-8 bytes, always followed by a zero byte. Up to 15 bytes
// are held in the object itself; longer texts in one heap block of their exact size, which
// copies share (the text never changes; a count of its holders frees it). It offers
// what callers take from std::string for reading, and converts to std::string_view and
// std::string.
class JSONString {
public:
    static constexpr std::size_t kInlineCapacity = detail::kInlineStringMaxTag;

    JSONString() noexcept { clear(); }
    explicit JSONString(std::string_view text) { construct(text.data(), text.size()); }
    explicit JSONString(const std::string& text) { construct(text.data(), text.size()); }
    explicit JSONString(const char* text) { construct(text, std::strlen(text)); }
    JSONString(const JSONString& other) {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        if (!isInline()) {
            holders().fetch_add(1, std::memory_order_relaxed);
        }
    }
    JSONString(JSONString&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.clear();
    }
    JSONString& operator=(const JSONString& other) {
        if (this != &other) {
            *this = JSONString(other);
        }
        return *this;
    }
    JSONString& operator=(JSONString&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.clear();
        }
        return *this;
    }
    JSONString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    ~JSONString() { release(); }

    void assign(std::string_view text);

    [[nodiscard]] const char* data() const noexcept { return isInline() ? bytes_ : heapData(); }
    [[nodiscard]] const char* c_str() const noexcept { return data(); }
    [[nodiscard]] std::size_t size() const noexcept {
        return isInline() ? kInlineCapacity - tag() : heapSize();
    }
    [[nodiscard]] std::size_t length() const noexcept { return size(); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] const char* begin() const noexcept { return data(); }
    [[nodiscard]] const char* end() const noexcept { return data() + size(); }
    [[nodiscard]] char operator[](std::size_t n) const noexcept { return data()[n]; }

    [[nodiscard]] std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    [[nodiscard]] std::string str() const { return std::string(view()); }

    friend bool operator==(const JSONString& a, const JSONString& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const JSONString& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const JSONString& a, const std::string& b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend bool operator==(const JSONString& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const JSONString& a, const JSONString& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const JSONString& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const JSONString& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const JSONString& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::ostream& operator<<(std::ostream& out, const JSONString& text);

private:
    friend class JSONScanner;

    [[nodiscard]] std::uint8_t tag() const noexcept {
        return static_cast<std::uint8_t>(bytes_[detail::kTagOffset]);
    }
    [[nodiscard]] bool isInline() const noexcept { return tag() <= detail::kInlineStringMaxTag; }
    [[nodiscard]] const char* heapData() const noexcept {
        const char* text = nullptr;
        std::memcpy(&text, bytes_, sizeof text);
        return text;
    }
    // The count of the strings that share a heap block, in the word before the text.
    [[nodiscard]] std::atomic<std::uint32_t>& holders() const noexcept {
        return *std::launder(reinterpret_cast<std::atomic<std::uint32_t>*>(
            const_cast<char*>(heapData()) - kHeapHeader));
    }
    static constexpr std::size_t kHeapHeader = sizeof(std::atomic<std::uint32_t>);
    [[nodiscard]] std::uint32_t heapSize() const noexcept {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return size;
    }
    // An inline text has zeros after it (at full size the tag is that zero), so that two
    // equal texts are equal words.
    void clear() noexcept {
        std::memset(bytes_, 0, sizeof bytes_);
        bytes_[detail::kTagOffset] = static_cast<char>(kInlineCapacity);
    }
    void setInlineSize(std::size_t size) noexcept {
        bytes_[detail::kTagOffset] = static_cast<char>(kInlineCapacity - size);
    }
    // Whether the two are the same text; quick for inline texts.
    [[nodiscard]] bool sameText(const JSONString& other) const noexcept {
        if (isInline()) {
            return std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
        }
        return !other.isInline() && view() == other.view();
    }
    void construct(const char* text, std::size_t size) {
        if (size <= kInlineCapacity) {
            std::memset(bytes_, 0, sizeof bytes_);
            std::memcpy(bytes_, text, size);
            setInlineSize(size);
        } else {
            constructHeap(text, size);
        }
    }
    void constructHeap(const char* text, std::size_t size);
    // Lets go of a heap text, freeing it with its last holder; inline texts need nothing.
    void release() noexcept {
        if (!isInline()) {
            releaseHeap();
        }
    }
    void releaseHeap() noexcept;

    alignas(8) char bytes_[detail::kSlotSize];
};

static_assert(sizeof(JSONString) == detail::kSlotSize);

} // namespace json
