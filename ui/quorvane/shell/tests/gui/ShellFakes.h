#pragma once

#include "core/libcommon/SessionComponent.h"
#include "ui/quorvane/shell/MainWindowPages.h"
#include "ui/quorvane/shell/PresenceMenu.h"
#include "ui/quorvane/shell/ShellParts.h"
#include "ui/quorvane/shell/ShellWindows.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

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

// A secondary window as a bare top-level widget with its title, deleted with its controller.
template <class Interface>
class FakeWindow : public Interface {
public:
    explicit FakeWindow(const QString& title) : window_(new QWidget(nullptr, Qt::Window)) {
        window_->setWindowTitle(title);
        window_->resize(320, 120);
    }
    ~FakeWindow() override {
        // Later: the window may be in the middle of its own close.
        if (window_ != nullptr) {
            window_->hide();
            window_->deleteLater();
        }
    }
    FakeWindow(const FakeWindow&) = delete;
    FakeWindow& operator=(const FakeWindow&) = delete;

    [[nodiscard]] const void* windowHandle() const override { return window_.data(); }
    void showWindow() override {
        if (window_ != nullptr) {
            window_->show();
            window_->raise();
            window_->activateWindow();
        }
    }

private:
    QPointer<QWidget> window_;
};

class FakeServiceEditWindow final : public FakeWindow<shell::ServiceEditWindow> {
public:
    using FakeWindow::FakeWindow;
    void setService(ServiceHandle* /*service*/) override {}
};

class FakeContactDiscoveryWindow final : public FakeWindow<shell::ContactDiscoveryWindow> {
public:
    using FakeWindow::FakeWindow;
    void showSearchTab() override {}
    void showAddContactTab() override {}
};

class FakeGroupDetailWindow final : public FakeWindow<shell::GroupDetailWindow> {
public:
    using FakeWindow::FakeWindow;
    void setGroupWithHandle(Q::Group* /*group*/) override {}
};

// Every secondary window as a fake window under its title.
class FakeWindowFactory final : public shell::ShellWindowFactory {
public:
    std::unique_ptr<shell::ShellWindow> makeSettingsWindow() override;
    std::unique_ptr<shell::ServiceEditWindow> makeServiceEditWindow() override;
    std::unique_ptr<shell::ServiceEditWindow> makeServiceEditWindowForPrimaryService() override;
    std::unique_ptr<shell::ContactDiscoveryWindow> makeContactDiscoveryWindow() override;
    std::unique_ptr<shell::ShellWindow> makeGroupDiscoveryWindow() override;
    std::unique_ptr<shell::ShellWindow> makeJoinGroupWindow() override;
    std::unique_ptr<shell::ShellWindow> makeCreateGroupWindow() override;
    std::unique_ptr<shell::ShellWindow> makeStoreWindow() override;
    std::unique_ptr<shell::ShellWindow> makeNotificationsWindow() override;
    std::unique_ptr<shell::ShellWindow> makeLocationWindow() override;
    std::unique_ptr<shell::GroupDetailWindow> makeGroupDetailWindow() override;
};

// Presence menus with one item naming the account they were made for ("me" for the user's
// own), counted.
class FakePresenceMenuFactory final : public shell::PresenceMenuFactory {
public:
    QMenu* makeMenu(ServiceHandle* service, QWidget* parent) override;

    int made = 0;
};

} // namespace shellgui
