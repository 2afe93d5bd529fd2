#pragma once

#include "ui/quorvane/lists/menus/MenuServices.h"
#include "ui/quorvane/shell/MainWindowPages.h"

#include <QPointer>

#include <memory>

namespace lists {

class ContactListController;
class ContactListWidget;
class GroupListController;
class GroupListWidget;

// The main window's contacts page: the user's own contact list (group 0), which takes the
// keys typed into the main window and its Escape.
class ContactsPage final : public shell::MainWindowPage {
public:
    explicit ContactsPage(MenuServices menus);
    ~ContactsPage() override;
    ContactsPage(const ContactsPage&) = delete;
    ContactsPage& operator=(const ContactsPage&) = delete;

    // Made on first use; the main window owns it once it has placed it.
    QWidget* view() override;
    shell::ContactListPage* contactListController() override;
    [[nodiscard]] ContactListController& controller() const { return *controller_; }

private:
    MenuServices menus_;
    std::unique_ptr<ContactListController> controller_;
    QPointer<ContactListWidget> view_;
};

// The main window's groups page: the group list, whose member list (while one is shown)
// takes the keys typed into the main window and its Escape.
class GroupsPage final : public shell::MainWindowPage {
public:
    explicit GroupsPage(MenuServices menus);
    ~GroupsPage() override;
    GroupsPage(const GroupsPage&) = delete;
    GroupsPage& operator=(const GroupsPage&) = delete;

    QWidget* view() override;
    // The member list while one is shown, else null.
    shell::ContactListPage* contactListController() override;
    [[nodiscard]] GroupListController& controller() const { return *controller_; }

private:
    MenuServices menus_;
    std::unique_ptr<GroupListController> controller_;
    QPointer<GroupListWidget> view_;
};

} // namespace lists
