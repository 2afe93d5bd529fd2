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
    if (view_ == nullptr) {
        view_ = new QWidget;
        view_->setObjectName(QStringLiteral("page-") + title_);
    }
    return view_;
}

void FakeListPage::keyDown(const shell::KeyInput& key) {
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

QMenu* FakePresenceMenuFactory::makeMenu(ServiceHandle* service, QWidget* parent) {
    ++made;
    auto* menu = new QMenu(parent);
    menu->addAction(service == nullptr ? QStringLiteral("me") : QStringLiteral("other"));
    return menu;
}

} // namespace shellgui
