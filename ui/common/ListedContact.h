#pragma once

#include "core/api/Records.h"

namespace Q {
class Contact;
} // namespace Q

namespace ui {

// A contact's record as the lists and the chat log show it. The user's own contact, listed among a
// group's members, carries next to nothing of his own: the server sends him no contact record. He
// is shown as his account is, with its nickname, user name, presence and status text. The texts
// point into the contact or the account and stay valid while both live.
[[nodiscard]] VX_CONTACTDATA listedContactInfo(const Q::Contact* contact);

} // namespace ui
