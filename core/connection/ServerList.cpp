/*
 * Keeps an ordered list of host and port pairs and an index to the one in use. The constructor and
 * Reload fill the list through Parse, and Save writes it back in the same text form through
 * ToString. The getters and setters work on the entry at the index, which ConnectionFailed moves
 * on by one. Setter changes stay in memory until Save.
 */
#include "core/connection/ServerList.h"

#include "core/api/Data.h"
#include "core/api/Setting.h"
#include "core/connection/RandomSource.h"
#include "core/libcommon/StringUtils.h"
#include "support/logging/VxLog.h"

#include <charconv>
#include <climits>
#include <utility>

#ifndef QV_CHAT_HOST
#define QV_CHAT_HOST "chat.quorvane.example"
#endif

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// C atoi's reading, without its locale or its overflow: blanks, a sign, digits; values
// beyond int clamp to its ends.
int readInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping at INT_MAX + 1 keeps the next multiplication within long long however many
        // digits follow, and still lets "-2147483648" come out as INT_MIN. Without a minus sign
        // that value becomes INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value < INT_MIN ? INT_MIN : value);
}

} // namespace

const char* ServerList::BuiltInHost() {
    return QV_CHAT_HOST;
}

ServerList::ServerList() {
    entries_ = Parse(vexilon::Data::Instance()->GetSettingString(kSetting, ""));
    // A text of just "," already yields one empty entry, so only an empty setting text leads to
    // the built-in ports.
    if (entries_.empty()) {
        for (const int port : kBuiltInPorts) {
            entries_.push_back(Entry{BuiltInHost(), port});
        }
        for (std::size_t i = 1; i < entries_.size(); ++i) {
            // Position i swaps with one from 0 to i, itself included, so the first port can also
            // move.
            const auto j = static_cast<std::size_t>(vexilon::RandomSource::Draw()) % (i + 1);
            std::swap(entries_[i], entries_[j]);
        }
    }
}

std::vector<ServerList::Entry> ServerList::Parse(std::string_view text) {
    std::vector<Entry> entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        Entry entry;
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            entry.host.assign(rest.substr(0, colon));
            // The number may be followed by the remaining entries, since reading stops at the
            // first non-digit: "a:1,b:2" gives port 1 here.
            entry.port = readInt(rest.substr(colon + 1));
        }
        entries.push_back(std::move(entry));
        // The comma is sought from the start of the entry, not after its colon: "a,b:2" gives host
        // "a,b" with port 2, then "b" with port 2. A trailing comma adds no entry.
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return entries;
}

std::string ServerList::CurrentHost() const {
    return current_ < entries_.size() ? entries_[current_].host : std::string();
}

int ServerList::CurrentPort() const {
    return current_ < entries_.size() ? entries_[current_].port : 0;
}

void ServerList::SetHost(std::string_view host) {
    if (current_ < entries_.size()) {
        entries_[current_].host.assign(host);
    }
}

void ServerList::SetPort(int port) {
    if (current_ < entries_.size()) {
        entries_[current_].port = port;
    }
}

bool ServerList::ConnectionFailed() {
    VX_LOG(logging::kLogWarning, "Possible failure of server %s:%d", CurrentHost().c_str(),
           CurrentPort());
    bool wrapped = false;
    ++current_;
    // An empty list also lands here, so the index stays 0 and the result is true; a single entry
    // reports a wrap on every failure.
    if (current_ >= entries_.size()) {
        current_ = 0;
        wrapped = true;
    }
    VX_LOG(logging::kLogInfo, "Next server to try %s:%d", CurrentHost().c_str(), CurrentPort());
    return wrapped;
}

void ServerList::Reload() {
    entries_ = Parse(vexilon::Data::Instance()->GetSettingString(kSetting, ""));
    // The new list may be shorter or empty, so the old index can't be kept.
    current_ = 0;
}

void ServerList::Save() const {
    // The current index is not stored. Saving the built-in list fixes its shuffled order for later
    // constructions, which then read it from the setting.
    const std::string text = ToString();
    vexilon::Data::Instance()->GetSetting(kSetting)->SetString(text.c_str());
}

std::string ServerList::ToString() const {
    std::string text;
    for (const Entry& entry : entries_) {
        // Even an entry with an empty host adds ":0", so text is empty only before the first
        // entry.
        if (!text.empty()) {
            text += ',';
        }
        text += entry.host;
        text += ':';
        text += fwk::IntToString(entry.port);
    }
    return text;
}
