/*
 * Filters what the page's script sends before it reaches the log. A call with arguments has its
 * row number converted and its tag or link index checked, and the client hears of it only when all
 * of them pass; otherwise the call is dropped without an answer to the script. The bridge keeps no
 * state but the reference to the client, which must outlive it.
 */
#include "ui/quorvane/chatlog/ChatLogBridge.h"

#include "ui/quorvane/chatlog/ChatLogPage.h"

#include <cmath>
#include <optional>

namespace chatlog {

namespace {

// Row numbers are whole numbers from 1 to 2^53 (what a script number holds exactly).
std::optional<ItemId> rowNumber(double value) {
    constexpr double kLargest = 9007199254740992.0;
    // NaN and infinity fail first, 0.5 fails the lower bound and 3.5 fails because its floor is 3.
    // The bounds also keep the cast below defined, as a double too large for the target type has
    // no defined conversion.
    if (!std::isfinite(value) || value < 1 || value > kLargest || std::floor(value) != value) {
        return std::nullopt;
    }
    return static_cast<ItemId>(value);
}

// Tag names are short lower-case words.
bool isTag(const QString& tag) {
    if (tag.isEmpty() || tag.size() > 16) {
        return false;
    }
    for (const QChar c : tag) {
        // Compared by code unit, so digits, capitals and accented letters are refused too.
        if (c < u'a' || c > u'z') {
            return false;
        }
    }
    return true;
}

} // namespace

ChatLogBridge::ChatLogBridge(ChatLogPageClient& client, QObject* parent)
    : QObject(parent), client_(client) {}

void ChatLogBridge::historyButtonClicked() {
    client_.historyButtonClicked();
}

void ChatLogBridge::previewImage(double itemId, const QString& tag) {
    if (const auto id = rowNumber(itemId); id && isTag(tag)) {
        client_.previewImage(*id, tag);
    }
}

void ChatLogBridge::playVoiceMessage(double itemId, const QString& tag) {
    if (const auto id = rowNumber(itemId); id && isTag(tag)) {
        client_.playVoiceMessage(*id, tag);
    }
}

void ChatLogBridge::imageHasLoaded(double itemId, const QString& tag) {
    if (const auto id = rowNumber(itemId); id && isTag(tag)) {
        client_.imageHasLoaded(*id, tag);
    }
}

void ChatLogBridge::handleAdClick(double itemId, const QString& tag) {
    if (const auto id = rowNumber(itemId); id && isTag(tag)) {
        client_.handleAdClick(*id, tag);
    }
}

void ChatLogBridge::showWithheldMessage(double itemId) {
    if (const auto id = rowNumber(itemId)) {
        client_.showWithheldMessage(*id);
    }
}

void ChatLogBridge::joinGroup(double itemId, double linkIndex) {
    const auto id = rowNumber(itemId);
    // Link indexes count from 0, unlike row numbers. The upper bound keeps the cast to int in
    // range.
    if (!id || !std::isfinite(linkIndex) || linkIndex < 0 || linkIndex > 65535 ||
        std::floor(linkIndex) != linkIndex) {
        return;
    }
    client_.joinGroup(*id, static_cast<int>(linkIndex));
}

} // namespace chatlog
