/*
 * Collects the display names of a group's members, sorted without regard to case.
 */
#include "ui/quorvane/chat/StandInChatParts.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/ListedContact.h"

#include <cstdint>
#include <vector>

namespace chat {

QStringList standInMemberNames(void* group) {
    // The cast checks nothing, so the caller must pass a Q::Group.
    auto* const g = static_cast<Q::Group*>(group);
    std::uint32_t count = 0;
    // The first call has no buffer and only asks for the count; the second fills the array sized
    // from it.
    api::VX_GetGroupMembers(g, nullptr, nullptr, &count);
    std::vector<Q::Contact*> members(count);
    if (count != 0) {
        api::VX_GetGroupMembers(g, members.data(), nullptr, &count);
    }
    QStringList names;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The user himself under his account's name, as the lists show him.
        const VX_CONTACTDATA record = ui::listedContactInfo(members[i]);
        const char* const nickname = record.szNickname != nullptr ? record.szNickname : "";
        const char* const username = record.szUsername != nullptr ? record.szUsername : "";
        // A missing or empty nickname gives way to the username: "" with "ann" lists "ann".
        names.append(QString::fromUtf8(nickname[0] != '\0' ? nickname : username));
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace chat
