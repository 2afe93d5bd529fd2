#pragma once

#include <functional>
#include <utility>

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace ui {
class AlertPresenter;
} // namespace ui

namespace lists {

// Opens the details window of a contact: a new window each time, which frees itself when it
// closes.
class ContactDetailOpener {
public:
    virtual ~ContactDetailOpener() = default;
    virtual void showContactDetails(Q::Contact* contact) = 0;

protected:
    ContactDetailOpener() = default;
    ContactDetailOpener(const ContactDetailOpener&) = default;
    ContactDetailOpener& operator=(const ContactDetailOpener&) = default;
};

// Opens (or brings forward) the page of a group. The program binds it to the application
// delegate's showGroupPropertiesForGroup, which keeps one page per group.
class GroupPropertiesOpener {
public:
    virtual ~GroupPropertiesOpener() = default;
    virtual void showGroupPropertiesForGroup(Q::Group* group) = 0;

protected:
    GroupPropertiesOpener() = default;
    GroupPropertiesOpener(const GroupPropertiesOpener&) = default;
    GroupPropertiesOpener& operator=(const GroupPropertiesOpener&) = default;
};

// A GroupPropertiesOpener that forwards to a callable, for binding the delegate's opener
// without the lists knowing the delegate.
class BoundGroupPropertiesOpener final : public GroupPropertiesOpener {
public:
    explicit BoundGroupPropertiesOpener(std::function<void(Q::Group*)> open)
        : open_(std::move(open)) {}
    void showGroupPropertiesForGroup(Q::Group* group) override {
        if (open_) {
            open_(group);
        }
    }

private:
    std::function<void(Q::Group*)> open_;
};

// What the context menus reach outside the core. Every pointer must outlive the menus made
// with it (a contact menu lives on while its delete question is open); a null one makes the
// action that needs it do nothing.
struct MenuServices {
    // Asks the delete question.
    ui::AlertPresenter* alerts = nullptr;
    // The window of the list the menus belong to (the application's main window, or a chat
    // window for its member drawer), on which their questions are sheets.
    const void* mainWindow = nullptr;
    ContactDetailOpener* contactDetails = nullptr;
    GroupPropertiesOpener* groupProperties = nullptr;
};

} // namespace lists
