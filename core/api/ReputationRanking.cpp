/*
 * Ranks the user by reputation among other contacts. The two main entry points differ only in
 * where candidates come from: one filters the members of group 0, the other gathers distinct
 * members of the groups after it. Both leave the user out and pass the candidates to rankAround,
 * which adds the user, sorts and cuts the window.
 */
#include "core/api/ReputationRanking.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/Group.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace api {

namespace {

constexpr int kDeviceBot = 1;
// Member capabilities that keep a contact out of the contact ranking.
constexpr std::uint32_t kUnrankedCapabilities = 0x100 | 0x400;

// The service handle is given back before returning, so only the contact pointer leaves here;
// callers must check it for null.
Q::Contact* myContact() {
    ServiceHandle* const mine = VX_GetMyService();
    Q::Contact* const me = MyContactOf(mine);
    VX_ReleaseService(mine);
    return me;
}

// Ranks the candidates with the user and cuts the window around the user.
void rankAround(std::vector<Q::Contact*>& list, std::vector<Q::Contact*> ranked, Q::Contact* me,
                std::size_t window, int* rankOut) {
    list.clear();
    if (ranked.empty()) {
        if (rankOut != nullptr) {
            *rankOut = 0;
        }
        return;
    }
    // The user joins only after the empty check, so a ranking never consists of the user alone.
    ranked.push_back(me);
    std::stable_sort(ranked.begin(), ranked.end(), [me](const Q::Contact* a, const Q::Contact* b) {
        if (a->reputation != b->reputation) {
            return a->reputation > b->reputation;
        }
        // On equal points only the user is moved, behind the others; the remaining ties compare
        // equal and keep their collection order through the stable sort.
        return a != me && b == me;
    });
    const std::size_t length = ranked.size();
    std::size_t start = 0;
    std::size_t width = length;
    if (window != 0) {
        width = std::min(window, length);
        const auto mine =
            static_cast<std::size_t>(std::find(ranked.begin(), ranked.end(), me) - ranked.begin());
        const std::size_t myRank = mine + 1;
        if (myRank == 1) {
            start = 0;
        } else if (myRank == length) {
            start = length - width;
        } else {
            const std::size_t before = width / 2;
            // The comparison keeps the unsigned subtraction from wrapping near the top. With 10
            // entries and window 5, rank 6 gives start 3, so ranks 4 to 8; rank 9 gives 6, which
            // the next line lowers to 5, so ranks 6 to 10.
            start = myRank - 1 > before ? myRank - 1 - before : 0;
            start = std::min(start, length - width);
        }
    }
    const auto first = ranked.begin() + static_cast<std::ptrdiff_t>(start);
    list.assign(first, first + static_cast<std::ptrdiff_t>(width));
    if (rankOut != nullptr) {
        *rankOut = static_cast<int>(start + 1);
    }
}

} // namespace

void VX_GetContactReputationRanking(std::vector<Q::Contact*>& list, std::size_t window, int* rank) {
    Q::Contact* const me = myContact();
    if (me == nullptr) {
        return;
    }
    const Q::Group* const contacts = vexilon::Data::Instance()->GetGroup(0, true);
    std::vector<Q::Contact*> candidates;
    for (const auto& [contact, data] : contacts->members()) {
        if (contact != me && (data.capability & kUnrankedCapabilities) == 0 &&
            contact->deviceType != kDeviceBot) {
            candidates.push_back(contact);
        }
    }
    rankAround(list, std::move(candidates), me, window, rank);
}

void VX_GetContactReputationRankingAll(std::vector<Q::Contact*>& list) {
    VX_GetContactReputationRanking(list, 0, nullptr);
}

void VX_GetGroupReputationRanking(std::vector<Q::Contact*>& list, std::size_t window, int* rank) {
    Q::Contact* const me = myContact();
    if (me == nullptr) {
        return;
    }
    const auto& groups = vexilon::Data::Instance()->Groups();
    std::vector<Q::Contact*> candidates;
    std::set<const Q::Contact*> seen;
    if (auto it = groups.find(0); it != groups.end()) {
        for (++it; it != groups.end(); ++it) {
            for (const auto& [contact, data] : it->second->members()) {
                // The insertion into seen comes last, so a contact rejected in one group can still
                // enter through another.
                if (contact != me && data.capability != Q::kCapabilityBanned &&
                    contact->deviceType != kDeviceBot && seen.insert(contact).second) {
                    candidates.push_back(contact);
                }
            }
        }
    }
    rankAround(list, std::move(candidates), me, window, rank);
}

} // namespace api
