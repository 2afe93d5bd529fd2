/*
 * Makes the main window's pages and hands them the openers and menu services they work through.
 * The factory exists before the shell does, so bind later connects it to the application delegate;
 * until then the home windows ignore requests and the menu services carry no main window or group
 * opener. The pages and menus refer to objects held here, so the factory has to outlive them.
 */
#include "ui/quorvane/app/QuorvanePages.h"

#include "ui/quorvane/lists/contacts/ContactListPages.h"
#include "ui/quorvane/lists/conversations/ChatListPage.h"
#include "ui/quorvane/lists/home/HomePage.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"

#include "core/client/VexilonClient.h"

#include <utility>

namespace app {

// Like the other calls of this class, ignored until bind has supplied the real windows.
void LateHomeWindows::showStore() {
    if (windows_ != nullptr) {
        windows_->showStore();
    }
}

void LateHomeWindows::showLocationWindow() {
    if (windows_ != nullptr) {
        windows_->showLocationWindow();
    }
}

void LateHomeWindows::showServiceEditControllerForPrimaryService() {
    if (windows_ != nullptr) {
        windows_->showServiceEditControllerForPrimaryService();
    }
}

void LateHomeWindows::showServiceEditControllerForService(ServiceHandle* service) {
    if (windows_ != nullptr) {
        windows_->showServiceEditControllerForService(service);
    }
}

void LateHomeWindows::logoutFacebook() {
    if (windows_ != nullptr) {
        windows_->logoutFacebook();
    }
}

std::size_t ClientContactRoster::knownContactCount() const {
    // Asks whether a client exists before reaching for it; without one the count is 0.
    return VexilonClient::HasInstance() ? VexilonClient::Instance()->Contacts().size() : 0;
}

QuorvanePageFactory::QuorvanePageFactory(ui::AlertPresenter& alerts) : alerts_(alerts) {}

QuorvanePageFactory::~QuorvanePageFactory() = default;

// Has to run before makeChats, which dereferences the openers made here. The delegate is captured
// by reference, so the openers may be used only while the shell lives.
void QuorvanePageFactory::bind(shell::ShellApplication& shell, shell::FacebookConnect& facebook) {
    shell_ = &shell;
    shell::QuorvaneAppDelegate& delegate = shell.delegate();
    windows_.bind(std::make_unique<lists::DelegateHomeWindows>(delegate, facebook));
    groupProperties_ = std::make_unique<lists::BoundGroupPropertiesOpener>(
        [&delegate](Q::Group* group) { delegate.showGroupPropertiesForGroup(group); });
    // Made after the group opener, which it takes by reference.
    chatListWindows_ =
        std::make_unique<lists::ChatListWindowOpeners>(*groupProperties_, contactDetails_);
}

// Put together afresh on each call, so that a caller asking after the main window is built gets
// it, while an earlier caller gets null.
lists::MenuServices QuorvanePageFactory::menuServices() {
    lists::MenuServices services;
    services.alerts = &alerts_;
    // Window handles are the windows' QWidgets.
    QWidget* const mainWindow = shell_ != nullptr ? shell_->host().mainWindow() : nullptr;
    services.mainWindow = mainWindow;
    services.contactDetails = &contactDetails_;
    services.groupProperties = groupProperties_.get();
    return services;
}

std::unique_ptr<shell::MainWindowPage> QuorvanePageFactory::makeHome() {
    lists::HomeViewController::Parts parts{windows_, location_, menuServices()};
    return std::make_unique<lists::HomePage>(parts, serviceMenus_);
}

std::unique_ptr<shell::MainWindowPage> QuorvanePageFactory::makeChats() {
    return std::make_unique<lists::ChatListPage>(roster_, *chatListWindows_, alerts_);
}

std::unique_ptr<shell::MainWindowPage> QuorvanePageFactory::makeContacts() {
    return std::make_unique<lists::ContactsPage>(menuServices());
}

std::unique_ptr<shell::MainWindowPage> QuorvanePageFactory::makeGroups() {
    return std::make_unique<lists::GroupsPage>(menuServices());
}

} // namespace app
