#pragma once

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

namespace lists {

class VXStrapline;

// Which list asks for a strapline.
namespace strapline_context {
inline constexpr int kConversationList = 0;
inline constexpr int kGroupList = 1;
inline constexpr int kContactListRow = 2;
inline constexpr int kContactListCell = 3;
// Contact list cell views whose items are those of context 3, without the rank item.
inline constexpr int kContactListCellWithoutRank = 5;
} // namespace strapline_context

// Appends the items that describe a contact or a group to a strapline: unread count,
// distance or place, status, device and rank for contacts; members, muted and tier marks for
// groups. Reads the core through the api layer; main thread only.
class StraplineGenerator final {
public:
    StraplineGenerator() = delete;

    // The unread item (not in the conversation list), then the group's or the contact's
    // items. Nothing for null.
    static void appendContactableInfo(Q::Contactable* contactable, VXStrapline& strapline,
                                      int context);
    static void appendContactInfo(Q::Contact* contact, VXStrapline& strapline, int context);
    static void appendGroupInfo(Q::Group* group, VXStrapline& strapline, int context);
};

} // namespace lists
