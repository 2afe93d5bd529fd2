#pragma once

#include "ui/quorvane/contactdetails/ContactDetailWindow.h"
#include "ui/quorvane/lists/conversations/ChatListServices.h"
#include "ui/quorvane/lists/conversations/ChatListWindowOpeners.h"
#include "ui/quorvane/lists/home/DelegateHomeWindows.h"
#include "ui/quorvane/lists/home/HomeParts.h"
#include "ui/quorvane/lists/home/ServiceMenu.h"
#include "ui/quorvane/lists/menus/MenuServices.h"
#include "ui/quorvane/location/ApiLocationPlugin.h"
#include "ui/quorvane/shell/MainWindowPages.h"

#include <memory>

namespace shell {
class FacebookConnect;
class ShellApplication;
} // namespace shell

namespace ui {
class AlertPresenter;
} // namespace ui

namespace app {

// The home page's windows, reached through the application delegate once the shell that
// owns it exists (the pages are made later, when start-up builds the main window).
class LateHomeWindows final : public lists::HomeWindows {
public:
    void bind(std::unique_ptr<lists::HomeWindows> windows) { windows_ = std::move(windows); }

    void showStore() override;
    void showLocationWindow() override;
    void showServiceEditControllerForPrimaryService() override;
    void showServiceEditControllerForService(ServiceHandle* service) override;
    void logoutFacebook() override;

private:
    std::unique_ptr<lists::HomeWindows> windows_;
};

// The number of contacts the protocol client knows, which tells the conversation list when the
// contacts have arrived that its stored conversations are read back with.
class ClientContactRoster final : public lists::ContactRoster {
public:
    [[nodiscard]] std::size_t knownContactCount() const override;
};

// The main window's pages as the program has them, and the presence menus of the account
// rows, the state button and the tile.
class QuorvanePageFactory final : public shell::MainWindowPageFactory {
public:
    // The presenter must outlive the factory.
    explicit QuorvanePageFactory(ui::AlertPresenter& alerts);
    ~QuorvanePageFactory() override;
    QuorvanePageFactory(const QuorvanePageFactory&) = delete;
    QuorvanePageFactory& operator=(const QuorvanePageFactory&) = delete;

    // Before start-up: the delegate that the pages' windows are opened through.
    void bind(shell::ShellApplication& shell, shell::FacebookConnect& facebook);

    [[nodiscard]] shell::PresenceMenuFactory& presenceMenus() { return serviceMenus_; }

    std::unique_ptr<shell::MainWindowPage> makeHome() override;
    std::unique_ptr<shell::MainWindowPage> makeChats() override;
    std::unique_ptr<shell::MainWindowPage> makeContacts() override;
    std::unique_ptr<shell::MainWindowPage> makeGroups() override;

    // The menus' services, with the main window that their sheets go on.
    [[nodiscard]] lists::MenuServices menuServices();

private:
    ui::AlertPresenter& alerts_;
    shell::ShellApplication* shell_ = nullptr;
    LateHomeWindows windows_;
    locationui::ApiLocationPlugin location_;
    profile::ContactDetailWindowOpener contactDetails_{alerts_};
    std::unique_ptr<lists::GroupPropertiesOpener> groupProperties_;
    lists::ServiceMenuFactory serviceMenus_{windows_};
    ClientContactRoster roster_;
    std::unique_ptr<lists::ChatListWindowOpeners> chatListWindows_;
};

} // namespace app
