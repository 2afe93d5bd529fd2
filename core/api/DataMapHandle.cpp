/*
 * Offers DataMap through plain functions that take a reference-counted handle and raw pointers.
 * Calls that touch the map's content go through mapOf, which turns a null handle into a null map
 * that is tested before use. Numbers are stored as decimal text and parsed again on each read, so
 * a value set as text can also be read as a number. Lookups and iteration hand out pointers into
 * the map's own strings, while path reads return a heap copy that goes back through
 * DataMap_FreeValue.
 */
#include "core/api/DataMapHandle.h"

#include "core/api/LiveHandles.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

namespace {

DataMap* mapOf(const DataMapHandle* handle) {
    return handle == nullptr ? nullptr : handle->map;
}

// The blanks that isspace accepts in the C locale, written out so that the process locale has no
// effect.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The unsigned magnitude of "[blanks][sign]digits", as atoi and strtoull read it. A zero
// byte ends the text, as it would for the C library.
struct Decimal {
    bool negative = false;
    // When set, magnitude is not the number read: from_chars leaves it at 0 on a range error, so
    // callers must test this flag first.
    bool overflow = false;
    uint64_t magnitude = 0;
};

Decimal readDecimal(const std::string& text) {
    const char* at = text.c_str();
    // from_chars accepts neither blanks nor a plus sign, so both are consumed by hand. The zero
    // byte that ends c_str() stops each scan without a length test.
    while (isBlank(*at)) {
        ++at;
    }
    Decimal result;
    if (*at == '+' || *at == '-') {
        result.negative = *at == '-';
        ++at;
    }
    const char* end = at;
    while (*end >= '0' && *end <= '9') {
        ++end;
    }
    // Without digits, as in "abc" or "-", magnitude stays 0 and the text reads as 0.
    if (end != at) {
        const auto [ptr, error] = std::from_chars(at, end, result.magnitude);
        (void)ptr;
        result.overflow = error == std::errc::result_out_of_range;
    }
    return result;
}

// The common end of the text, byte and number setters. The key is measured up to its zero byte,
// but the text carries its own length and may hold zero bytes.
void setText(DataMapHandle* handle, const char* key, std::string_view text) {
    if (DataMap* map = mapOf(handle); map != nullptr && key != nullptr) {
        map->Set(key, text);
    }
}

template <typename T>
void setNumber(DataMapHandle* handle, const char* key, T value) {
    // The longest value, "-9223372036854775808", takes 20 characters, so to_chars has room and its
    // error needs no test. It writes no terminator; the length comes from end.
    char text[24] = {};
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    setText(handle, key, std::string_view(text, std::size_t(end - text)));
}

// Gives out pointers into the map's strings, not copies, so they last only until that entry is
// changed or removed.
void writeEntry(const std::string* key, const std::string* value, const char** keyOut,
                const char** valueOut, uint32_t* lengthOut) {
    if (keyOut != nullptr) {
        *keyOut = key->c_str();
    }
    if (valueOut != nullptr) {
        *valueOut = value->data();
    }
    if (lengthOut != nullptr) {
        *lengthOut = uint32_t(value->size());
    }
}

} // namespace

DataMapHandle* DataMap_Create() {
    // The first reference belongs to the caller. The live count rises here and drops at the last
    // DataMap_Release, so the two calls must stay paired.
    auto* handle = new DataMapHandle{1, new DataMap};
    api::LiveHandleCreated();
    return handle;
}

DataMapHandle* DataMap_AddRef(DataMapHandle* handle) {
    if (handle != nullptr) {
        ++handle->refCount;
    }
    return handle;
}

void DataMap_Release(DataMapHandle* handle) {
    // The count is a plain integer, not an atomic one, so references must not be added or released
    // concurrently.
    if (handle == nullptr || --handle->refCount != 0) {
        return;
    }
    delete handle->map;
    delete handle;
    api::LiveHandleFreed();
}

bool DataMap_Parse(DataMapHandle* handle, const void* data, int32_t length) {
    DataMap* map = mapOf(handle);
    return map != nullptr && map->Parse(data, length);
}

void DataMap_Clear(DataMapHandle* handle) {
    if (DataMap* map = mapOf(handle)) {
        map->Clear();
    }
}

uint32_t DataMap_Serialise(const DataMapHandle* handle, void* buffer, uint32_t size) {
    const DataMap* map = mapOf(handle);
    if (map == nullptr) {
        return 0;
    }
    const std::size_t needed = map->GetSize();
    // A form of 12 bytes with size 10 returns 12 and leaves the buffer alone, so a result above
    // size tells the caller to retry with more room.
    if (buffer != nullptr && needed <= size) {
        map->SerialiseInto(static_cast<char*>(buffer));
    }
    return uint32_t(needed);
}

std::string DataMap_SerialiseToString(const DataMapHandle* handle) {
    const DataMap* map = mapOf(handle);
    return map == nullptr ? std::string() : map->Serialise();
}

bool DataMap_GetValue(const DataMapHandle* handle, const char* key, const char** value,
                      uint32_t* length) {
    const DataMap* map = mapOf(handle);
    const std::string* found = map == nullptr || key == nullptr ? nullptr : map->Find(key);
    if (found == nullptr) {
        return false;
    }
    if (value != nullptr) {
        *value = found->data();
    }
    if (length != nullptr) {
        *length = uint32_t(found->size());
    }
    return true;
}

const char* DataMap_GetString(const DataMapHandle* handle, const char* key) {
    const DataMap* map = mapOf(handle);
    const std::string* found = map == nullptr || key == nullptr ? nullptr : map->Find(key);
    // A value with a zero byte inside looks cut off there to C string functions; DataMap_GetValue
    // reports the full length.
    return found == nullptr ? nullptr : found->c_str();
}

int DataMap_GetInt(const DataMapHandle* handle, const char* key) {
    const DataMap* map = mapOf(handle);
    const std::string* found = map == nullptr || key == nullptr ? nullptr : map->Find(key);
    if (found == nullptr) {
        return 0;
    }
    const Decimal decimal = readDecimal(*found);
    // atoi leaves overflow undefined; saturate instead.
    constexpr uint64_t kMaxMagnitude = uint64_t(INT_MAX);
    // The negative side reaches one further: "-2147483648" is kept, while "-2147483649" saturates.
    // The negation runs in 64 bits because the magnitude 2147483648 does not fit in int.
    if (decimal.negative) {
        if (decimal.overflow || decimal.magnitude > kMaxMagnitude + 1) {
            return INT_MIN;
        }
        return int(-int64_t(decimal.magnitude));
    }
    if (decimal.overflow || decimal.magnitude > kMaxMagnitude) {
        return INT_MAX;
    }
    return int(decimal.magnitude);
}

uint64_t DataMap_GetUInt64(const DataMapHandle* handle, const char* key) {
    const DataMap* map = mapOf(handle);
    const std::string* found = map == nullptr || key == nullptr ? nullptr : map->Find(key);
    if (found == nullptr) {
        return 0;
    }
    const Decimal decimal = readDecimal(*found);
    // Tested before the sign, so a negative number with too large a magnitude also gives the
    // maximum.
    if (decimal.overflow) {
        return std::numeric_limits<uint64_t>::max();
    }
    // Unsigned wraparound: "-5" gives 2^64 - 5, which converts back to -5 as int64_t, so values
    // from DataMap_SetInt64 survive the round trip.
    return decimal.negative ? uint64_t(0) - decimal.magnitude : decimal.magnitude;
}

void DataMap_SetInt(DataMapHandle* handle, const char* key, int value) {
    setNumber(handle, key, value);
}

void DataMap_SetInt64(DataMapHandle* handle, const char* key, int64_t value) {
    setNumber(handle, key, value);
}

void DataMap_SetBytes(DataMapHandle* handle, const char* key, const void* data, uint32_t length) {
    // A view of null with a nonzero length would be read as real bytes when stored, so null data
    // becomes the empty value.
    if (data == nullptr) {
        length = 0;
    }
    setText(handle, key, std::string_view(static_cast<const char*>(data), length));
}

void DataMap_SetString(DataMapHandle* handle, const char* key, const char* text) {
    // Building a string_view from a null pointer would measure a string that is not there, hence
    // the separate case.
    setText(handle, key, text == nullptr ? std::string_view() : std::string_view(text));
}

void DataMap_Remove(DataMapHandle* handle, const char* key) {
    if (DataMap* map = mapOf(handle); map != nullptr && key != nullptr) {
        map->Remove(key);
    }
}

bool DataMap_First(DataMapHandle* handle, const char** key, const char** value, uint32_t* length) {
    DataMap* map = mapOf(handle);
    const std::string* entryKey = nullptr;
    const std::string* entryValue = nullptr;
    if (map == nullptr || !map->First(entryKey, entryValue)) {
        return false;
    }
    writeEntry(entryKey, entryValue, key, value, length);
    return true;
}

bool DataMap_Next(DataMapHandle* handle, const char** key, const char** value, uint32_t* length) {
    DataMap* map = mapOf(handle);
    const std::string* entryKey = nullptr;
    const std::string* entryValue = nullptr;
    // The position lives in the map itself, so an inner loop over the same handle moves the outer
    // loop's position as well.
    if (map == nullptr || !map->Next(entryKey, entryValue)) {
        return false;
    }
    writeEntry(entryKey, entryValue, key, value, length);
    return true;
}

void DataMap_GetPathValue(const DataMapHandle* handle, const char* path, char** buffer,
                          uint32_t* length) {
    const DataMap* map = mapOf(handle);
    const std::optional<std::string> value =
        map == nullptr || path == nullptr ? std::nullopt : map->GetPathValue(path);
    // A stored empty value also reports length 0. A caller that starts with a null buffer pointer
    // can tell the two apart, since only a found value sets it.
    if (!value) {
        if (length != nullptr) {
            *length = 0;
        }
        return;
    }
    if (buffer != nullptr) {
        // The extra byte holds the terminator, which the reported length leaves out. The array
        // form of new must match the delete[] in DataMap_FreeValue.
        char* copy = new char[value->size() + 1];
        std::memcpy(copy, value->c_str(), value->size() + 1);
        *buffer = copy;
    }
    if (length != nullptr) {
        *length = uint32_t(value->size());
    }
}

void DataMap_FreeValue(char** buffer) {
    if (buffer == nullptr || *buffer == nullptr) {
        return;
    }
    delete[] * buffer;
    *buffer = nullptr;
}

void DataMap_SetPathValue(DataMapHandle* handle, const char* path, const void* data,
                          uint32_t length) {
    DataMap* map = mapOf(handle);
    if (map == nullptr || path == nullptr) {
        return;
    }
    // Null data counts as length 0 and so erases the path, unlike DataMap_SetBytes, which keeps
    // the key with an empty value.
    if (data == nullptr) {
        length = 0;
    }
    map->SetPathValue(path, std::string_view(static_cast<const char*>(data), length));
}
