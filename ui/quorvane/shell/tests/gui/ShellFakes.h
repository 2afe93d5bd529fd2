#pragma once

#include "core/libcommon/SessionComponent.h"
#include "ui/quorvane/shell/MainWindowPages.h"
#include "ui/quorvane/shell/PresenceMenu.h"
#include "ui/quorvane/shell/ShellParts.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace shellgui {

// Facebook connect with nothing under way: a failed sign-in is not its concern.
class FakeFacebookConnect final : public shell::FacebookConnect {
public:
    bool handleLoginError() override { return false; }
    void logout() override { ++logouts; }

    int logouts = 0;
};

// A download cache that holds nothing and notes each clearing order.
class RecordingDownloadCache final : public shell::DownloadCache {
public:
    void clearCachedResponsesForStoragePolicy(int policy) override { cleared.push_back(policy); }

    std::vector<int> cleared;
};

// Shell parts without start-up components, so the shell's windows are driven on the core
// alone.
class FakeShellParts final : public shell::ShellParts {
public:
    std::vector<std::unique_ptr<session::SessionComponent>> startupComponents() override {
        return {};
    }
    void markSessionBreaks() override { ++sessionBreaks; }
    shell::FacebookConnect& facebook() override { return facebook_; }
    shell::DownloadCache& downloadCache() override { return downloadCache_; }

    int sessionBreaks = 0;

private:
    FakeFacebookConnect facebook_;
    RecordingDownloadCache downloadCache_;
};

// A list page that shows its title and, when searchable, keeps the search term that keys
// typed in the main window make, so that key routing can be seen.
class FakeListPage final : public shell::MainWindowPage, public shell::ContactListPage {
public:
    FakeListPage(QString title, bool searchable);
    ~FakeListPage() override;
    FakeListPage(const FakeListPage&) = delete;
    FakeListPage& operator=(const FakeListPage&) = delete;

    QWidget* view() override;
    ContactListPage* contactListController() override { return searchable_ ? this : nullptr; }
    void keyDown(const shell::KeyInput& key) override;
    void clearSearchTerm() override;

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& searchTerm() const { return searchTerm_; }

private:
    QString title_;
    bool searchable_ = false;
    QString searchTerm_;
    QPointer<QWidget> view_;
};

// Home and chats as plain pages, contacts and groups searchable.
class FakePageFactory final : public shell::MainWindowPageFactory {
public:
    std::unique_ptr<shell::MainWindowPage> makeHome() override;
    std::unique_ptr<shell::MainWindowPage> makeChats() override;
    std::unique_ptr<shell::MainWindowPage> makeContacts() override;
    std::unique_ptr<shell::MainWindowPage> makeGroups() override;
};

// Presence menus with one item naming the account they were made for ("me" for the user's
// own), counted.
class FakePresenceMenuFactory final : public shell::PresenceMenuFactory {
public:
    QMenu* makeMenu(ServiceHandle* service, QWidget* parent) override;

    int made = 0;
};

} // namespace shellgui
