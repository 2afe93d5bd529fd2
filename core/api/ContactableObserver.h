#pragma once

namespace Q {

class Contactable;

// A user-interface object that shows a contact or group and puts itself in its observer
// list; told on the main thread after every change. The list does not own its observers:
// an observer removes itself before it dies.
class ContactableObserver {
public:
    virtual ~ContactableObserver() = default;

    // Refreshes the observer's view of the contact or group.
    virtual void contactableDidChange(Contactable* contactable) = 0;

    // Reloads the avatar; told just before contactableDidChange when the avatar changed.
    // Observers that show no avatar keep this empty default.
    virtual void contactableDidChangeAvatar(Contactable* /*contactable*/) {}

protected:
    ContactableObserver() = default;
    ContactableObserver(const ContactableObserver&) = default;
    ContactableObserver& operator=(const ContactableObserver&) = default;
};

} // namespace Q
