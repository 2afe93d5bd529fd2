#pragma once

namespace lists {

class ContactListSection;

// What the contact list's data sources ask of the outline that shows them.
class ContactListOutline {
public:
    virtual ~ContactListOutline() = default;
    // The rows changed: the outline reads them all again.
    virtual void reloadData() = 0;
    // Opens a top-level section (not its rows' children).
    virtual void expandSection(const ContactListSection& section) = 0;
    // Only what is drawn changed (unread counts): the visible rows are painted again.
    virtual void setNeedsDisplay() = 0;

protected:
    ContactListOutline() = default;
    ContactListOutline(const ContactListOutline&) = default;
    ContactListOutline& operator=(const ContactListOutline&) = default;
};

} // namespace lists
