#pragma once

#include "ui/quorvane/shell/KeyRouting.h"

#include <memory>

class QWidget;

namespace shell {

// A list with a search field that the main window hands keys and Escape to.
class ContactListPage {
public:
    virtual ~ContactListPage() = default;
    virtual void keyDown(const KeyInput& key) = 0;
    virtual void clearSearchTerm() = 0;

protected:
    ContactListPage() = default;
    ContactListPage(const ContactListPage&) = default;
    ContactListPage& operator=(const ContactListPage&) = default;
};

// One of the main window's four pages: home, conversations, contacts, groups.
class MainWindowPage {
public:
    virtual ~MainWindowPage() = default;

    // The page's view, which the main window places; null for a page without one.
    virtual QWidget* view() = 0;
    // The contacts page's own contact list, or the groups page's member list; null for the
    // other pages.
    virtual ContactListPage* contactListController() { return nullptr; }

protected:
    MainWindowPage() = default;
    MainWindowPage(const MainWindowPage&) = default;
    MainWindowPage& operator=(const MainWindowPage&) = default;
};

// Makes the four pages; the main window asks for them once, in this order.
class MainWindowPageFactory {
public:
    virtual ~MainWindowPageFactory() = default;
    virtual std::unique_ptr<MainWindowPage> makeHome() = 0;
    virtual std::unique_ptr<MainWindowPage> makeChats() = 0;
    virtual std::unique_ptr<MainWindowPage> makeContacts() = 0;
    virtual std::unique_ptr<MainWindowPage> makeGroups() = 0;

protected:
    MainWindowPageFactory() = default;
    MainWindowPageFactory(const MainWindowPageFactory&) = default;
    MainWindowPageFactory& operator=(const MainWindowPageFactory&) = default;
};

} // namespace shell
