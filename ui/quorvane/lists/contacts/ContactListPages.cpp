#include "ui/quorvane/lists/contacts/ContactListPages.h"

#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"
#include "ui/quorvane/lists/contacts/GroupListController.h"
#include "ui/quorvane/lists/contacts/GroupListWidget.h"

namespace lists {

namespace {

// The view may outlive the page (the main window owns it once placed): it lets go of the
// controller now, and goes with the page when nobody placed it.
template <class View>
void releaseView(QPointer<View>& view) {
    if (view == nullptr) {
        return;
    }
    view->releaseController();
    if (view->parent() == nullptr) {
        delete view.data();
    }
}

} // namespace

ContactsPage::ContactsPage(MenuServices menus)
    : menus_(menus), controller_(std::make_unique<ContactListController>(0)) {}

ContactsPage::~ContactsPage() {
    releaseView(view_);
}

QWidget* ContactsPage::view() {
    if (view_ == nullptr) {
        view_ = new ContactListWidget(*controller_, menus_);
    }
    return view_;
}

shell::ContactListPage* ContactsPage::contactListController() {
    return controller_.get();
}

GroupsPage::GroupsPage(MenuServices menus)
    : menus_(menus), controller_(std::make_unique<GroupListController>()) {}

GroupsPage::~GroupsPage() {
    releaseView(view_);
}

QWidget* GroupsPage::view() {
    if (view_ == nullptr) {
        view_ = new GroupListWidget(*controller_, menus_);
    }
    return view_;
}

shell::ContactListPage* GroupsPage::contactListController() {
    return controller_->contactListController();
}

} // namespace lists
