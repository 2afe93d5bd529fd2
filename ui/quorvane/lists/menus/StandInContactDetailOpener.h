#pragma once

#include "ui/quorvane/lists/menus/MenuServices.h"

namespace lists {

// Stands in for the contact details window until it exists: a small window with the
// contact's name and a note, made afresh on each call and freed when it closes.
class StandInContactDetailOpener final : public ContactDetailOpener {
public:
    void showContactDetails(Q::Contact* contact) override;
};

} // namespace lists
