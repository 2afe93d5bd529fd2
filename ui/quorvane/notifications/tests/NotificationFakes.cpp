/*
 * Supplies in-memory replacements for the conversation rows, sounds, chats, store and link actions
 * that the notification code works with. They return predictable data and note the calls made to
 * them, so a test can compare the records afterwards.
 */
#include "ui/quorvane/notifications/tests/NotificationFakes.h"

#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "ui/quorvane/notifications/VXTone.h"

#include <algorithm>

namespace notificationstest {

notifications::ConversationRow FakeConversationRows::rowForMessage(Q::Message* message) {
    notifications::ConversationRow row;
    if (message == nullptr) {
        return row;
    }
    row.targetIsGroup = message->targetIsGroup();
    // Picks the other party: the target for a group or for one's own message, otherwise the
    // sender.
    row.pTarget = row.targetIsGroup || message->isFromMe() ? message->target() : message->sender();
    if (message->type == "text/plain") {
        // Line breaks and runs of blanks become single spaces. Other message types leave the
        // preview empty.
        row.messagePreview = QString::fromStdString(message->payload).simplified();
    }
    return row;
}

std::uint32_t RecordingSounds::createSound(const notifications::VXTone& tone) {
    // Noted before the failure check, so a failed attempt shows in created but takes no place in
    // files_, where ids are indexes.
    created.push_back(tone.filename());
    if (std::find(failing.begin(), failing.end(), tone.filename()) != failing.end()) {
        return 0;
    }
    files_.push_back(tone.filename());
    return static_cast<std::uint32_t>(files_.size() - 1);
}

void RecordingSounds::play(std::uint32_t soundId) {
    played.push_back(soundId);
}

std::vector<QString> RecordingSounds::playedFiles() const {
    std::vector<QString> names;
    for (const std::uint32_t id : played) {
        // An unknown id gives an empty name, which keeps one entry per play.
        names.push_back(id < files_.size() ? files_[id] : QString());
    }
    return names;
}

void RecordingChats::openContactChat(Q::Contact* contact) {
    opened.push_back({'C', contact, false});
}

void RecordingChats::openGroupChat(Q::Group* group) {
    opened.push_back({'G', group, true});
}

std::vector<notifications::NotificationEntry> FakeStore::loadNotifications(std::uint64_t offset,
                                                                           int count) {
    // Reads past the end are noted too, so tests can count them.
    loads.emplace_back(offset, count);
    if (offset >= entries.size()) {
        return {};
    }
    const std::size_t left = entries.size() - offset;
    // A count of 0 means all that is left. With 120 entries, offset 100 and count 50 give 20.
    const std::size_t taken = count == 0 ? left : std::min(left, static_cast<std::size_t>(count));
    const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(offset);
    return {begin, begin + static_cast<std::ptrdiff_t>(taken)};
}

// Writes entries newest first: for n = 3 the ids run 3, 2, 1, the titles N1 to N3, and each is a
// minute older than the last.
void FakeStore::fill(int n, const std::string& firstLink) {
    entries.clear();
    for (int i = 0; i < n; ++i) {
        notifications::NotificationEntry entry;
        entry.notificationId = n - i;
        entry.scope = 1;
        entry.type = 2;
        entry.createdSeconds = 1'700'000'000 - i * 60;
        entry.title = "N" + std::to_string(i + 1);
        entry.message = "message " + std::to_string(i + 1);
        if (i == 0) {
            entry.link = firstLink;
        }
        entries.push_back(entry);
    }
}

void RecordingLinkActions::showGroupPropertiesForGroup(Q::Group* group) {
    // A null group is recorded as 0, so the call still shows.
    groupIds.push_back(group != nullptr ? group->id : 0);
    groupServices.push_back(group != nullptr ? group->service() : nullptr);
}

} // namespace notificationstest
