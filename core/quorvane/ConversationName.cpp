/*
 * Builds and checks the text that stands for one conversation, then pastes it into SQL patterns.
 * ForPartner assembles a candidate from the account hash, a kind word and an id, and hands it to
 * FromText, which constructs a name only if IsValid accepts the text. Substitute relies on that
 * check, since it inserts the text without quoting or escaping.
 */
#include "core/quorvane/ConversationName.h"

#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMaxHexDigits = 32;
// "-9223372036854775808" has 19 digits after the sign.
constexpr std::size_t kMaxDecimalDigits = 19;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexText(std::string_view text) {
    return !text.empty() && text.size() <= kMaxHexDigits &&
           std::all_of(text.begin(), text.end(), isHexDigit);
}

bool isDecimalId(std::string_view text) {
    // One leading minus is dropped before counting, so "-42" passes, while "-" alone and "--42"
    // fail. Only the length is bounded, not the numeric value.
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() && text.size() <= kMaxDecimalDigits &&
           std::all_of(text.begin(), text.end(), isDecimalDigit);
}

bool isOwnService(const ServiceHandle* service) {
    ServiceHandle* const mine = api::VX_GetMyService();
    const bool own = service == mine;
    api::VX_ReleaseService(mine);
    return own;
}

} // namespace

bool ConversationName::IsValid(std::string_view text) {
    const std::size_t first = text.find(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    // Splits at the first two spaces only: a doubled space leaves the kind empty, and a third
    // space lands in the id, so both are refused below.
    const std::size_t second = text.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const std::string_view account = text.substr(0, first);
    const std::string_view kind = text.substr(first + 1, second - first - 1);
    const std::string_view id = text.substr(second + 1);
    if (!isHexText(account)) {
        return false;
    }
    if (kind == "group") {
        return isDecimalId(id);
    }
    if (kind == "user") {
        // The hex test alone would refuse negative ids, as it allows no sign.
        return isDecimalId(id) || isHexText(id);
    }
    return false;
}

std::optional<ConversationName> ConversationName::FromText(std::string_view text) {
    if (!IsValid(text)) {
        // The view need not end in a null, so the length is passed, capped at 80 bytes.
        VX_LOG(logging::kLogError, "Refusing conversation name \"%.*s\"",
               static_cast<int>(std::min<std::size_t>(text.size(), 80)), text.data());
        return std::nullopt;
    }
    return ConversationName(std::string(text));
}

std::string ConversationName::AccountText(ServiceHandle* service) {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    // strnlen stops at the array's end if the hash fills it without a terminator.
    return std::string(record.szHash, strnlen(record.szHash, sizeof record.szHash));
}

std::optional<ConversationName> ConversationName::ForPartner(const Q::Contactable* partner) {
    if (partner == nullptr) {
        return std::nullopt;
    }
    std::string text = AccountText(partner->service());
    if (partner->isGroup()) {
        text += " group " + std::to_string(partner->id);
    } else if (isOwnService(partner->service())) {
        text += " user " + std::to_string(partner->id);
    } else {
        // The cast is valid only because groups were handled in the first branch.
        text += " user " + static_cast<const Q::Contact*>(partner)->hash();
    }
    // An empty account text gives " group 42", whose empty first part IsValid refuses.
    return FromText(text);
}

std::string ConversationName::Substitute(std::string_view pattern) const {
    // Only a checked name reaches here; a failure would mean the check was bypassed.
    assert(IsValid(text_));
    std::string statement;
    statement.reserve(pattern.size() + 2 * text_.size());
    for (std::size_t at = 0; at < pattern.size();) {
        const std::size_t mark = pattern.find("%s", at);
        if (mark == std::string_view::npos) {
            statement.append(pattern.substr(at));
            break;
        }
        statement.append(pattern.substr(at, mark - at));
        statement.append(text_);
        // Continues after the marker in the pattern, so inserted text is never searched again.
        at = mark + 2;
    }
    return statement;
}
