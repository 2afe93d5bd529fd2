#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/lists/contacts/ContactListSection.h"
#include "ui/quorvane/shell/MainWindowPages.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace lists {

class ContactListOutline;
class ContactListSource;

// An item of the contact list's drop-down menu.
struct ContactListMenuItem {
    enum class Action { None, ShowRegularContacts, ShowBlockedContacts };
    QString title;
    Action action = Action::None;
    bool checked = false;
    bool separator = false;

    friend bool operator==(const ContactListMenuItem&, const ContactListMenuItem&) = default;
};

// The menu that a right-click on a row asks for: a contact's (with the list's group unless
// the list is the user's own contacts), a group's, or none (section rows).
struct ContactListMenuRequest {
    enum class Kind { None, Contact, Group };
    Kind kind = Kind::None;
    Q::Contact* contact = nullptr;
    Q::Group* group = nullptr;
};

// The contact list's layout as its controller drives it: the outline, the navigation bar
// with its title and drop-down, and the floating search box.
class ContactListView {
public:
    virtual ~ContactListView() = default;
    [[nodiscard]] virtual ContactListOutline& outline() = 0;
    // A fresh data source replaced the old one: the outline reads the new one.
    virtual void dataSourceChanged(ContactListSource* source) = 0;
    virtual void setNavigationTitle(const QString& title) = 0;
    // Hides the navigation bar and lets the list take its height.
    virtual void hideNavigationBar() = 0;
    virtual void setSearchViewHidden(bool hidden) = 0;
    virtual void setSearchLabelText(const QString& text) = 0;
    // The width of the text in the search label's font.
    [[nodiscard]] virtual double widthOfSearchText(const QString& text) const = 0;
    [[nodiscard]] virtual double viewWidth() const = 0;
    // The search box's new x, width and height; its y stays.
    virtual void setSearchViewGeometry(int x, int width, int height) = 0;
    // Pops up the drop-down menu below the navigation bar's control.
    virtual void popUpDropDownMenu(const QString& title,
                                   const std::vector<ContactListMenuItem>& items) = 0;

protected:
    ContactListView() = default;
    ContactListView(const ContactListView&) = default;
    ContactListView& operator=(const ContactListView&) = default;
};

// Shows the members of one group in sections: the user's own contact list (group 0) or a
// real group's member list (the group list's member page, a group chat's member drawer).
// It decides what is listed, in which section and order, how typing filters it, and which
// menu and chat a row leads to; the view draws and forwards input. Main thread only.
class ContactListController final : public shell::ContactListPage {
public:
    // Looks the group up, making the contact-list group (id 0) when it is missing.
    explicit ContactListController(std::int64_t groupId = 0);
    ~ContactListController() override;
    ContactListController(const ContactListController&) = delete;
    ContactListController& operator=(const ContactListController&) = delete;

    // The view is loaded: makes the data source. The view outlives the controller's use
    // of it (until detachView).
    void awakeFromNib(ContactListView& view);
    // The view goes: the data source goes with it.
    void detachView();

    // The group's name, "Contacts" for a group without one, "Group #<id>" without a group.
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] Q::Group* hGroup() const { return group_; }
    // Shows another group (null: none); the same group changes nothing.
    void setHGroup(Q::Group* group);
    // "user/changed": looks the shown group up again.
    void OnUserChanged();
    void hideNavigationBar();

    // The drop-down menu of the navigation bar: regular or blocked contacts.
    void onDropDown();
    [[nodiscard]] std::vector<ContactListMenuItem> dropDownMenuItems() const;
    void showRegularContacts();
    void showBlockedContacts();

    // A double-click on a row opens its chat.
    void doubleClick(const ContactListRow& row);
    // The menu for a right-click on the row (null: no row).
    [[nodiscard]] ContactListMenuRequest menuRequestForRow(const ContactListRow* row) const;

    // Type-to-search.
    void keyDown(const shell::KeyInput& key) override;
    // The same with the key's characters as the list reads them (KeyCharacters.h).
    void keyDownCharacters(const QString& characters);
    void setSearchTerm(const QString& searchTerm);
    void clearSearchTerm() override;
    void searchForContactWithString(const QString& text);
    void displaySearchTerm(const QString& text);
    void resizeFrameToFitString(const QString& text);
    [[nodiscard]] const QString& searchTerm() const { return searchTerm_; }

    [[nodiscard]] ContactListSource* dataSource() const { return dataSource_.get(); }
    [[nodiscard]] ContactListOutline* outlineView() const;
    [[nodiscard]] ContactListView* view() const { return view_; }
    [[nodiscard]] bool hideGroupItem() const { return hideGroupItem_; }
    void setHideGroupItem(bool hide) { hideGroupItem_ = hide; }

private:
    void replaceDataSource(std::unique_ptr<ContactListSource> source);
    void setTitleForGroup(Q::Group* group, std::int64_t id);

    Q::Group* group_ = nullptr;
    QString title_;
    QString searchTerm_;
    bool hideGroupItem_ = false;
    ContactListView* view_ = nullptr;
    std::unique_ptr<ContactListSource> dataSource_;
    api::ScopedSubscription userChangedEvent_;
};

// The title of a group's list: its name, "Contacts" when it has none.
[[nodiscard]] QString titleOfGroup(Q::Group* group);
// "Group #<id>", for a group that does not exist.
[[nodiscard]] QString titleOfMissingGroup(std::int64_t id);

} // namespace lists
