/*
 * Forwards the home page's window requests unchanged to the application delegate, and the Facebook
 * logout to the Facebook helper. Both are held by reference, so they must outlive this object.
 */
#include "ui/quorvane/lists/home/DelegateHomeWindows.h"

#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellParts.h"

namespace lists {

void DelegateHomeWindows::showStore() {
    delegate_.showStore();
}

void DelegateHomeWindows::showLocationWindow() {
    delegate_.showLocationWindow();
}

void DelegateHomeWindows::showServiceEditControllerForPrimaryService() {
    delegate_.showServiceEditControllerForPrimaryService();
}

void DelegateHomeWindows::showServiceEditControllerForService(ServiceHandle* service) {
    delegate_.showServiceEditControllerForService(service);
}

void DelegateHomeWindows::logoutFacebook() {
    facebook_.logout();
}

} // namespace lists
