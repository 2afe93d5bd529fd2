#include "core/libcommon/VexilonObject.h"

#include "core/libcommon/StringUtils.h"

#include <algorithm>
#include <charconv>

namespace fwk {
namespace {

constexpr std::string_view kContentLength = "content-length";

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// A header name lower-cased (ASCII) without allocating for the usual short names, and
// without copying names that are lower-case already.
class LowerName {
public:
    explicit LowerName(std::string_view name) {
        std::size_t i = 0;
        while (i < name.size() && !IsUpper(name[i])) {
            ++i;
        }
        if (i == name.size()) {
            view_ = name;
            return;
        }
        char* out = inline_;
        if (name.size() > sizeof inline_) {
            heap_.resize(name.size());
            out = heap_.data();
        }
        for (std::size_t j = 0; j < name.size(); ++j) {
            const char c = name[j];
            out[j] = IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
        }
        view_ = std::string_view(out, name.size());
    }
    LowerName(const LowerName&) = delete;
    LowerName& operator=(const LowerName&) = delete;

    [[nodiscard]] std::string_view view() const { return view_; }

private:
    char inline_[64] = {};
    std::string heap_;
    std::string_view view_;
};

// The value up to its first line feed or carriage return.
std::string_view OneLine(std::string_view value) {
    const std::size_t end = value.find_first_of("\r\n");
    return end == std::string_view::npos ? value : value.substr(0, end);
}

// C white space, read the same in every locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Leading {
    std::int64_t value = 0;
    bool outOfRange = false;
};

// atoi's reading: leading blanks, an optional sign, then decimal digits up to the first
// other byte. Values past the signed 32-bit range are flagged and clamped to it, where atoi
// itself would be undefined.
Leading ReadAtoi(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    Leading out;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
            out.outOfRange = true;
        }
    }
    if (negative) {
        out.value = -magnitude;
    } else if (magnitude == kLimit) {
        out.value = kLimit - 1;
        out.outOfRange = true;
    } else {
        out.value = magnitude;
    }
    return out;
}

void AppendDecimal(std::string& out, std::uint64_t value) {
    char text[24] = {};
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

} // namespace

std::int32_t VexilonObject::ReadOtherInt(std::string_view value) {
    return static_cast<std::int32_t>(ReadAtoi(value).value);
}

void VexilonObject::SetHeader(std::string_view name, std::string_view value) {
    headers_.SetLowerCased(name, OneLine(value));
}

// Digits hold no line break: stored as they are, without a string in between.
void VexilonObject::SetHeaderInt(std::string_view name, std::int32_t value) {
    char text[16] = {};
    const auto result = std::to_chars(text, text + sizeof text, value);
    headers_.SetLowerCased(name,
                           std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void VexilonObject::SetHeaderInt64(std::string_view name, std::uint64_t value) {
    char text[24] = {};
    const auto result = std::to_chars(text, text + sizeof text, value);
    headers_.SetLowerCased(name,
                           std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void VexilonObject::RemoveHeader(std::string_view name) {
    const LowerName lower(name);
    headers_.Erase(lower.view());
}

void VexilonObject::SetCRLF(bool crlf) {
    flags_ = static_cast<std::uint8_t>(crlf ? (flags_ | kFlagCRLF) : (flags_ & ~kFlagCRLF));
}

std::string VexilonObject::Serialise() {
    if (!body.empty()) {
        // The exact length: the same text as a signed 32-bit decimal for every body a
        // length may describe.
        std::string length;
        AppendDecimal(length, body.size());
        headers_.Set(kContentLength, length);
    }
    const std::string_view eol = IsCRLF() ? "\r\n" : "\n";
    std::size_t total = command.size() + 2 * eol.size() + body.size();
    for (const auto& [name, value] : headers_) {
        total += name.size() + value.size() + 2 + eol.size();
    }
    std::string out;
    out.reserve(total);
    out.append(command).append(eol);
    for (const auto& [name, value] : headers_) {
        if (!value.empty()) {
            out.append(name).append(": ").append(value).append(eol);
        }
    }
    out.append(eol);
    out.append(body);
    return out;
}

std::int64_t VexilonObject::Parse(std::string_view text, bool lengthOnly) {
    command.clear();
    headers_.Clear();
    body.clear();

    std::size_t pos = 0;
    bool first = true;
    for (;;) {
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            return -1;
        }
        std::string_view line = text.substr(pos, newline - pos);
        pos = newline + 1;
        const std::size_t cr = line.rfind('\r');
        if (cr != std::string_view::npos) {
            line = line.substr(0, cr);
        }
        if (first) {
            command.assign(line);
            first = false;
            continue;
        }
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        std::string_view name = line;
        std::string_view value = line;
        if (colon != std::string_view::npos) {
            name = line.substr(0, colon);
            value = line.substr(colon + 1);
        }
        // Exactly one space after the colon belongs to the syntax; more stay in the value.
        if (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        SetHeader(name, value);
    }

    const auto available = static_cast<std::int64_t>(text.size() - pos);
    if (const std::optional<std::string_view> length = headers_.Find(kContentLength)) {
        const Leading n = ReadAtoi(*length);
        if (n.outOfRange || n.value < 0) {
            return kMalformed;
        }
        // Only the bytes really there are copied; a length larger than the text reserves
        // nothing.
        body.assign(text.substr(pos, static_cast<std::size_t>(std::min(n.value, available))));
        return available - n.value;
    }
    if (lengthOnly) {
        return available;
    }
    body.assign(text.substr(pos));
    return 0;
}

std::int32_t VexilonObject::GetState() const {
    return GetHeaderInt("state");
}

void VexilonObject::SetState(std::int32_t state) {
    SetHeaderInt("state", state);
}

std::string VexilonObject::GetName() const {
    return GetHeader("name");
}

void VexilonObject::SetName(std::string_view name) {
    SetHeader("name", name);
}

bool VexilonObject::IsComplete() const {
    return GetHeaderInt("incomplete") == 0;
}

} // namespace fwk
