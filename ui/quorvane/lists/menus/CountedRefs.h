#pragma once

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"

namespace lists {

// The menus' counted references to the objects they act on, taken and given back through the
// api layer. Null stays null.

[[nodiscard]] inline Q::Group* retainGroup(Q::Group* group) {
    return static_cast<Q::Group*>(api::VX_RetainGroup(group));
}

// Points the slot at the new object with a reference of its own, then gives back the old
// one's (in this order, so that setting the same object keeps it alive).
inline void replaceContact(Q::Contact*& slot, Q::Contact* contact) {
    Q::Contact* const old = slot;
    slot = api::VX_RetainContact(contact);
    api::VX_ReleaseContact(old);
}

inline void replaceGroup(Q::Group*& slot, Q::Group* group) {
    Q::Group* const old = slot;
    slot = retainGroup(group);
    api::VX_ReleaseGroup(old);
}

} // namespace lists
