#pragma once

#include "core/libcommon/HeaderMap.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace fwk {

// One protocol object: a command line, named headers and a body. Chat packets and HTTP
// requests and responses share the text form:
//
//   command EOL (name ": " value EOL)* EOL body
//
// EOL is "\n", or "\r\n" with the CRLF flag. Header names are matched without regard to
// ASCII case and stored lower-cased; the body's length travels in "content-length".
class VexilonObject {
public:
    // Parse's result for text that names a body length no object may have (negative, or
    // beyond the 2^31 - 1 bytes that a length can express). Far below any real "incomplete
    // by n bytes" result, so no caller can take it for one.
    static constexpr std::int64_t kMalformed = std::numeric_limits<std::int64_t>::min();
    static constexpr std::uint8_t kFlagCRLF = 0x01;

    VexilonObject() = default;
    virtual ~VexilonObject() = default;
    VexilonObject(const VexilonObject&) = default;
    VexilonObject& operator=(const VexilonObject&) = default;
    VexilonObject(VexilonObject&&) noexcept = default;
    VexilonObject& operator=(VexilonObject&&) noexcept = default;

    // The getters are inline, so that a name known to the compiler is looked up without
    // working out its key at run time.

    // The value; empty when absent.
    [[nodiscard]] std::string GetHeader(std::string_view name) const {
        const std::optional<std::string_view> value = headers_.FindLowerCased(name);
        return value ? std::string(*value) : std::string();
    }
    // The value read by C atoi rules (leading blanks, a sign, digits; 0 when absent or not a
    // number). Values beyond the 32-bit range clamp to its ends.
    [[nodiscard]] std::int32_t GetHeaderInt(std::string_view name) const {
        const std::optional<std::string_view> value = headers_.FindLowerCased(name);
        return value ? ReadInt(*value) : 0;
    }
    // The decimal digits at the very start of the value (no sign, no blanks; 0 when there
    // are none); excess digits wrap modulo 2^64.
    [[nodiscard]] std::uint64_t GetHeaderInt64(std::string_view name) const {
        const std::optional<std::string_view> value = headers_.FindLowerCased(name);
        return value ? LeadingDigits(*value) : 0;
    }
    // Whether the header is there; an empty value counts.
    [[nodiscard]] bool HasHeader(std::string_view name) const {
        return headers_.FindLowerCased(name).has_value();
    }

    // A value read as GetHeaderInt and GetHeaderInt64 read theirs.
    [[nodiscard]] static std::int32_t ReadInt(std::string_view value) {
        // The usual value, a few digits and nothing else, without a call.
        if (!value.empty() && value.size() <= 9) {
            std::int32_t result = 0;
            std::size_t n = 0;
            for (; n < value.size() && value[n] >= '0' && value[n] <= '9'; ++n) {
                result = result * 10 + (value[n] - '0');
            }
            if (n == value.size()) {
                return result;
            }
        }
        return ReadOtherInt(value);
    }
    [[nodiscard]] static std::uint64_t LeadingDigits(std::string_view value) {
        std::uint64_t result = 0;
        for (const char c : value) {
            if (c < '0' || c > '9') {
                break;
            }
            // Unsigned arithmetic: excess digits wrap modulo 2^64.
            result = result * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return result;
    }

    // Stores or replaces the value. The value ends before its first line feed or carriage
    // return, so no value can start a line of its own in the text form.
    void SetHeader(std::string_view name, std::string_view value);
    // The same for a reader that has already cut the value at its first line break: the
    // value is stored as it is.
    void SetParsedHeader(std::string_view name, std::string_view value) {
        headers_.SetLowerCased(name, value);
    }
    // The same for a name and value that lie in one line (see HeaderMap::SetLowerCasedLine).
    void SetParsedHeaderLine(const char* line, std::size_t nameSize, std::size_t valueStart,
                             std::size_t valueSize, std::size_t readable) {
        headers_.SetLowerCasedLine(line, nameSize, valueStart, valueSize, readable);
    }
    void SetHeaderInt(std::string_view name, std::int32_t value);
    void SetHeaderInt64(std::string_view name, std::uint64_t value);
    void RemoveHeader(std::string_view name);

    // Empties command, headers and body and clears the flags, keeping the storage for the
    // next object read into this one.
    void Reset() {
        command.clear();
        body.clear();
        headers_.Clear();
        flags_ = 0;
    }

    void SetCRLF(bool crlf);
    [[nodiscard]] bool IsCRLF() const { return (flags_ & kFlagCRLF) != 0; }
    [[nodiscard]] const HeaderMap& Headers() const { return headers_; }

    // The text form. A non-empty body sets "content-length" to its length first; an empty
    // body leaves the headers as they are. Headers with empty values are not written.
    [[nodiscard]] std::string Serialise();

    // Reads one object from the start of text, replacing command, headers and body (the CRLF
    // flag stays). Returns:
    //   -1 when the empty line that ends the headers is not in text yet;
    //   kMalformed when "content-length" is negative or too large (the body stays empty);
    //   with "content-length": text length - (end of body), i.e. > 0 the bytes of the next
    //   object that follow, < 0 how many body bytes are still missing, 0 an exact end;
    //   without it: 0 and the rest of text as body, or, with lengthOnly, the number of bytes
    //   after the empty line and an empty body.
    [[nodiscard]] std::int64_t Parse(std::string_view text, bool lengthOnly);

    // The "State" header as a signed 32-bit integer.
    [[nodiscard]] std::int32_t GetState() const;
    void SetState(std::int32_t state);
    // The "Name" header.
    [[nodiscard]] std::string GetName() const;
    void SetName(std::string_view name);
    // True when "Incomplete" reads as 0 (absent or zero).
    [[nodiscard]] bool IsComplete() const;

    std::string command;
    std::string body;

private:
    // ReadInt for values that are not a few plain digits.
    [[nodiscard]] static std::int32_t ReadOtherInt(std::string_view value);
    std::uint8_t flags_ = 0;
    HeaderMap headers_;
};

// One chat-protocol packet.
class VexilonPacket final : public VexilonObject {
public:
    VexilonPacket() = default;
    explicit VexilonPacket(std::string_view commandLine) { command.assign(commandLine); }

    // As a packet just constructed, keeping the storage.
    void Reset() {
        VexilonObject::Reset();
        chunkable = true;
        encrypted = false;
    }

    // The connection's writer may split a long body into chunks.
    bool chunkable = true;
    // The connection's writer enciphers the body.
    bool encrypted = false;
};

// An HTTP request; the command is the request line.
class HttpRequest final : public VexilonObject {};

// An HTTP response; the command is the status line.
class HttpResponse final : public VexilonObject {};

} // namespace fwk
