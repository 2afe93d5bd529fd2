/*
 * Keeps recently fetched picture bytes in one queue, oldest first, until they are taken or pushed
 * out.
 */
#include "ui/quorvane/chatlog/FetchedThumbnails.h"

#include <deque>
#include <utility>

namespace chatlog {

namespace {

std::deque<std::pair<QString, QByteArray>>& store() {
    static std::deque<std::pair<QString, QByteArray>> entries;
    return entries;
}

} // namespace

void FetchedThumbnails::remember(const QString& address, const QByteArray& bytes) {
    auto& entries = store();
    // Dropping the older entry keeps addresses unique and moves a repeated one to the newest end.
    std::erase_if(entries, [&](const auto& entry) { return entry.first == address; });
    entries.emplace_back(address, bytes);
    // With 64 entries kept, adding a 65th address drops the oldest.
    while (entries.size() > static_cast<std::size_t>(kCapacity)) {
        entries.pop_front();
    }
}

std::optional<QByteArray> FetchedThumbnails::take(const QString& address) {
    auto& entries = store();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == address) {
            QByteArray bytes = std::move(it->second);
            entries.erase(it);
            return bytes;
        }
    }
    return std::nullopt;
}

void FetchedThumbnails::clear() {
    store().clear();
}

} // namespace chatlog
