#pragma once

#include "ui/common/HttpWebApiClient.h"
#include "ui/quorvane/account/GettingStartedController.h"
#include "ui/quorvane/account/IdentityPageController.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/account/ServerEntry.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/WebApiLanguageList.h"
#include "ui/quorvane/media/QtCameraSource.h"

#include <functional>
#include <memory>

struct ServiceHandle;

namespace Q {
class Group;
} // namespace Q

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

class FirstRunPagesView;
class ServiceEditWindowView;

// The account window as the application owns it: its controller, its Qt window (made when it
// is first shown) and the pages made beside the window (identity, profile, getting started,
// suggested groups). The window handle is the QWidget of the window, for alerts shown as
// sheets on it. Main thread only.
class AccountWindow final {
public:
    // A window without an account yet; `servers` is where a server typed at sign-in goes,
    // `facebook` the process-wide Facebook connect. All must outlive the window.
    AccountWindow(ui::AlertPresenter& alerts, ServerEntry& servers,
                  FacebookConnectHelper& facebook);
    ~AccountWindow();
    AccountWindow(const AccountWindow&) = delete;
    AccountWindow& operator=(const AccountWindow&) = delete;

    // A window on the user's own account.
    [[nodiscard]] static std::unique_ptr<AccountWindow>
    forPrimaryService(ui::AlertPresenter& alerts, ServerEntry& servers,
                      FacebookConnectHelper& facebook);

    void setService(ServiceHandle* service) { controller_->setService(service); }
    // Values from the command line for the login page.
    void prefillSignIn(const SignInPrefill& prefill) { controller_->prefillSignIn(prefill); }
    // What opens a group's page from the suggested groups.
    void setGroupPropertiesOpener(std::function<void(Q::Group* group)> open) {
        showGroupProperties_ = std::move(open);
    }

    // Loads the window the first time, then brings it forward.
    void showWindow();
    // The window was closed (it is loaded but hidden) and no sign-in it sent is still under
    // way: whoever owns it may let it go.
    [[nodiscard]] bool finishedAfterClosing() const;
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] ServiceEditController& controller() const { return *controller_; }
    [[nodiscard]] ServiceEditWindowView* view() const { return view_.get(); }
    [[nodiscard]] GettingStartedController& gettingStarted() const { return *gettingStarted_; }

private:
    void loadWindow();
    [[nodiscard]] GettingStartedParts firstRunParts(ui::AlertPresenter& alerts);

    ui::AlertPresenter& alerts_;
    media::QtCameraSource cameras_;
    IdentityPageController identity_;
    ui::HttpWebApiClient webApi_;
    ProfilePageController profile_;
    WebApiLanguageList languages_{webApi_};
    std::function<void(Q::Group*)> showGroupProperties_;
    std::unique_ptr<GettingStartedController> gettingStarted_;
    std::unique_ptr<ServiceEditController> controller_;
    std::unique_ptr<ServiceEditWindowView> view_;
    // The first-run pages' view, which goes before the window it draws in.
    std::unique_ptr<FirstRunPagesView> firstRunPages_;
};

} // namespace account
