/*
 * Builds the pages, windows and presence menus that the shell asks its factories for, as bare Qt
 * widgets that tests can look into. The shell calls a factory method and gets a fake back through
 * the shell's own interface, so its real window and key handling runs unchanged. Pages collect
 * typed text, and the menu factory counts its calls.
 */
#include "ui/quorvane/shell/tests/gui/ShellFakes.h"

#include <QMenu>
#include <QWidget>

#include <utility>

namespace shellgui {

FakeListPage::FakeListPage(QString title, bool searchable)
    : title_(std::move(title)), searchable_(searchable) {}

FakeListPage::~FakeListPage() {
    // The main window owns the view once it has placed it; a view never placed goes here.
    if (view_ != nullptr && view_->parent() == nullptr) {
        delete view_.data();
    }
}

QWidget* FakeListPage::view() {
    // view_ is a QPointer, so it turns null when the window destroys the widget: the destructor
    // then deletes nothing, and a later call here makes a new widget.
    if (view_ == nullptr) {
        view_ = new QWidget;
        view_->setObjectName(QStringLiteral("page-") + title_);
    }
    return view_;
}

void FakeListPage::keyDown(const shell::KeyInput& key) {
    // Text is gathered whether or not the page is searchable; only contactListController() tells
    // the two kinds apart. Typing "a" then "l" leaves "al".
    searchTerm_ += key.text;
}

void FakeListPage::clearSearchTerm() {
    searchTerm_.clear();
}

std::unique_ptr<shell::MainWindowPage> FakePageFactory::makeHome() {
    return std::make_unique<FakeListPage>(QStringLiteral("Home"), false);
}

std::unique_ptr<shell::MainWindowPage> FakePageFactory::makeChats() {
    return std::make_unique<FakeListPage>(QStringLiteral("Chats"), false);
}

std::unique_ptr<shell::MainWindowPage> FakePageFactory::makeContacts() {
    return std::make_unique<FakeListPage>(QStringLiteral("Contacts"), true);
}

std::unique_ptr<shell::MainWindowPage> FakePageFactory::makeGroups() {
    return std::make_unique<FakeListPage>(QStringLiteral("Groups"), true);
}

namespace {

// Window is the class built and Interface the pointer type handed back. With the default the
// caller's return converts to the base interface, while the subclasses name their interface
// outright.
template <class Window, class Interface = Window>
std::unique_ptr<Interface> made(const char* title) {
    return std::make_unique<Window>(QString::fromUtf8(title));
}

} // namespace

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeSettingsWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Preferences");
}

std::unique_ptr<shell::ServiceEditWindow> FakeWindowFactory::makeServiceEditWindow() {
    return made<FakeServiceEditWindow, shell::ServiceEditWindow>("Account");
}

std::unique_ptr<shell::ServiceEditWindow>
FakeWindowFactory::makeServiceEditWindowForPrimaryService() {
    return made<FakeServiceEditWindow, shell::ServiceEditWindow>("Account");
}

std::unique_ptr<shell::ContactDiscoveryWindow> FakeWindowFactory::makeContactDiscoveryWindow() {
    return made<FakeContactDiscoveryWindow, shell::ContactDiscoveryWindow>("Find Contacts");
}

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeGroupDiscoveryWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Discover Groups");
}

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeJoinGroupWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Join Group");
}

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeCreateGroupWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Create Group");
}

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeStoreWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Store");
}

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeNotificationsWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Notifications");
}

std::unique_ptr<shell::ShellWindow> FakeWindowFactory::makeLocationWindow() {
    return made<FakeWindow<shell::ShellWindow>>("Location");
}

std::unique_ptr<shell::GroupDetailWindow> FakeWindowFactory::makeGroupDetailWindow() {
    return made<FakeGroupDetailWindow, shell::GroupDetailWindow>("Group");
}

// The parent owns the menu, so the caller need not delete it. A null service stands for the user's
// own account and yields the item "me".
QMenu* FakePresenceMenuFactory::makeMenu(ServiceHandle* service, QWidget* parent) {
    ++made;
    auto* menu = new QMenu(parent);
    menu->addAction(service == nullptr ? QStringLiteral("me") : QStringLiteral("other"));
    return menu;
}

} // namespace shellgui
