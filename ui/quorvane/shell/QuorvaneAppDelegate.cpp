/*
 * Runs the application's life cycle: it starts the session and the main window's views, opens the
 * secondary windows on request, and decides whether a quit or a close goes ahead. Each kind of
 * secondary window has a slot that is given a function to make the window, and the registry of
 * slots is told when a window closes. Questions to the user are answered later through callbacks,
 * with a flag for each question that says whether it is still up. Failed sign-ins arrive through a
 * static hook, which is why the file keeps pointers outside the class.
 */
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"

#include "core/api/Events.h"
#include "ui/quorvane/shell/AppDelegateHost.h"
#include "ui/quorvane/shell/ShellParts.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/ShellHooks.h"
#include "core/libcommon/SessionComponent.h"
#include "platform/appkit/NextTurn.h"
#include "session/ClientSession.h"
#include "support/logging/VxLog.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"

#include <exception>
#include <utility>

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif

namespace shell {

namespace {

// The delegate whose Facebook helper hears about failed sign-ins.
QuorvaneAppDelegate* gLoginErrorReceiver = nullptr;
// Set and cleared together with gLoginErrorReceiver; the static hook has no delegate to ask, so it
// reads this.
FacebookConnect* gFacebook = nullptr;

} // namespace

QuorvaneAppDelegate::QuorvaneAppDelegate(session::ClientSession& session, ShellParts& parts,
                                         ShellWindowFactory& windows, AppDelegateHost& host)
    : session_(session), parts_(parts), windows_(windows), host_(host) {
    // Compared in this order when a window closes; group windows last.
    registry_.add(settings_);
    // windowWillClose passes a closing window to the registry alone, so a slot that is not added
    // here does not hear of it.
    registry_.add(editService_);
    registry_.add(contactDiscovery_);
    registry_.add(groupDiscovery_);
    registry_.add(joinGroup_);
    registry_.add(createGroup_);
    registry_.add(store_);
    registry_.add(notifications_);
    registry_.add(location_);
    registry_.add(groupProperties_);

    gLoginErrorReceiver = this;
    gFacebook = &parts_.facebook();
    SetLoginErrorHook(&QuorvaneAppDelegate::onLoginError);
}

QuorvaneAppDelegate::~QuorvaneAppDelegate() {
    // A quit question answered after this has nobody to quit.
    *asking_ = false;
    *askingClose_ = false;
    clearCacheSubscription_.reset();
    // A delegate made later may have taken the hook over, and then its pointers must stay in
    // place.
    if (gLoginErrorReceiver == this) {
        SetLoginErrorHook(nullptr);
        gLoginErrorReceiver = nullptr;
        gFacebook = nullptr;
    }
}

void QuorvaneAppDelegate::onLoginError(const char* /*failureText*/) {
    // The helper decides what a failed sign-in means for a Facebook sign-in under way.
    if (gFacebook != nullptr) {
        (void)gFacebook->handleLoginError();
    }
}

void QuorvaneAppDelegate::applicationWillFinishLaunching() {}

void QuorvaneAppDelegate::applicationDidFinishLaunching() {
    // Start-up is handed over for the next turn instead of being run here. The function captures
    // this, so the delegate must still exist when it runs.
    platform::appkit::performOnNextTurn([this] { startUp(); });
}

void QuorvaneAppDelegate::startUp() {
    // The components are moved into the session below, so start-up must not run twice.
    if (startedUp_) {
        return;
    }
    startedUp_ = true;

    // 1, 2: the loggers, the core's objects and then the shell's, in start-up order.
    for (std::unique_ptr<session::SessionComponent>& component : parts_.startupComponents()) {
        // Ownership goes to the session, and every component is added before start is called.
        session_.add(std::move(component));
    }
    session_.start();
    // 3: the tile.
    host_.installDockTile();
    // 4: where the previous run ended.
    parts_.markSessionBreaks();
    // 5: the main window's views.
    host_.createInitialViews();
    // 6: offline users start at the sign-in window.
    if (api::VX_GetVariableInt("connection.state") == 0) {
        // The session has started and the main window has its views by now, so the sign-in window
        // opens on top of a working application.
        showServiceEditControllerForPrimaryService();
    }
    // 7: windows closing.
    host_.watchWindowsClosing([this](const void* window) { windowWillClose(window); });
    // 8: the server's order to empty the caches.
    clearCacheSubscription_ =
        api::subscribe<api::events::NotificationClearCache>([this] { clearDownloadCaches(); });
}

void QuorvaneAppDelegate::clearDownloadCaches() {
    for (const int policy : {DownloadCache::kPermanentStorage, DownloadCache::kSessionStorage}) {
        // Each policy has its own try, so a failure with the first does not keep the second from
        // being cleared, and no exception leaves the subscription's callback.
        try {
            parts_.downloadCache().clearCachedResponsesForStoragePolicy(policy);
        } catch (const std::exception& failure) {
            VX_LOG(logging::kLogError, "Clearing the download cache (policy %d) failed: %s", policy,
                   failure.what());
        } catch (...) {
            VX_LOG(logging::kLogError, "Clearing the download cache (policy %d) failed", policy);
        }
    }
}

void QuorvaneAppDelegate::applicationWillTerminate() {
    groupProperties_.clear();
    parts_.facebook().logout();
    // From here on an order to empty the caches is no longer acted on. The destructor resets the
    // subscription again for a delegate that is destroyed without this call.
    clearCacheSubscription_.reset();
}

// Quits at once when no received messages wait to be written, and otherwise asks first. Without an
// alert presenter there is no way to ask, so the program quits even if messages wait. The question
// does not block: this returns while it is up, and the callback does the rest.
void QuorvaneAppDelegate::requestQuit() {
    const std::int64_t waiting = api::VX_GetVariableInt64("messages.unwritten");
    if (waiting <= 0 || alerts_ == nullptr) {
        host_.quitApplication(true);
        return;
    }
    if (*asking_) {
        return; // the question is up already
    }
    // Whether the messages were kept elsewhere changes the warning and the label of the second
    // button, but not the buttons' order.
    const bool kept = api::VX_GetVariableInt64("messages.unwritten.kept") != 0;
    ui::Alert alert;
    alert.style = ui::Alert::Style::Warning;
    alert.message = ui::LocalizedString("Received messages are not saved yet.");
    alert.informativeText = ui::FormatLocalizedInt(
        kept ? ui::LocalizedString("%d received messages wait until the conversation history can "
                                   "be written (the disk may be full). If you quit now, they "
                                   "are kept and saved when Quorvane starts again.")
             : ui::LocalizedString("%d received messages wait until the conversation history can "
                                   "be written (the disk may be full), and they could not be "
                                   "kept anywhere else. If you quit now, they are lost."),
        waiting);
    // Index 0 waits and index 1 quits in both wordings; the callback tests for 1.
    alert.buttons = {ui::LocalizedString("Wait"), kept ? ui::LocalizedString("Quit and Keep Them")
                                                       : ui::LocalizedString("Quit Anyway")};
    *asking_ = true;
    // The callback holds its own copy of asking_, which shares the flag with the delegate. It can
    // therefore read the flag after the delegate is gone, and it must do so before it touches
    // this.
    alerts_->present(alert, [this, asking = asking_](int button) {
        if (!*asking) {
            return; // the program is quitting already
        }
        *asking = false;
        // Any other answer leaves the program running, and since the flag is cleared, the next
        // request asks again.
        if (button == 1) {
            host_.quitApplication(true);
        }
    });
}

// Returns true when the window may close because the tray keeps the program reachable. Without a
// tray it returns false in every case, and the program ends, if at all, through requestQuit. A
// user with unwritten messages may thus see two questions, first this one and then the one about
// the messages.
bool QuorvaneAppDelegate::mainWindowShouldClose(const void* window, bool trayAvailable) {
    if (trayAvailable) {
        return true;
    }
    if (alerts_ == nullptr) {
        // requestQuit finds no presenter either and quits without asking.
        requestQuit();
        return false;
    }
    if (*askingClose_) {
        return false; // the question is up already
    }
    ui::Alert alert;
    alert.message = ui::LocalizedString("Quit Quorvane?");
    alert.informativeText =
        ui::LocalizedString("This desktop has no system tray to keep Quorvane in, so closing the "
                            "main window quits Quorvane and closes every open chat.");
    alert.buttons = {ui::LocalizedString("Quit"), ui::LocalizedString("Cancel")};
    // A close taken for a page's must not end every chat on Return.
    alert.defaultButton = 1;
    // Makes the question a sheet on the window that was asked to close.
    alert.sheetWindow = window;
    *askingClose_ = true;
    alerts_->present(alert, [this, asking = askingClose_](int button) {
        if (!*asking) {
            return; // the program is quitting already
        }
        *asking = false;
        // Here index 0 quits, unlike in requestQuit, where it waits.
        if (button == 0) {
            requestQuit();
        }
    });
    // The answer is not known yet, so the window stays open for now.
    return false;
}

void QuorvaneAppDelegate::quitWithoutAsking() {
    // No question is asked on this path, so the log is what records how many messages were still
    // waiting.
    VX_LOG(logging::kLogInfo,
           "Quitting at the desktop's request; %lld messages wait for the "
           "history",
           static_cast<long long>(api::VX_GetVariableInt64("messages.unwritten")));
    host_.quitApplication(false);
}

bool QuorvaneAppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    host_.showMainWindow();
    return true;
}

std::vector<QuorvaneAppDelegate::DockMenuItem> QuorvaneAppDelegate::applicationDockMenu() const {
    return {DockMenuItem{ui::LocalizedString("Status"), true}};
}

void QuorvaneAppDelegate::showMainWindow() {
    host_.showMainWindow();
}

// Passes make to the slot and shows the controller that comes back. The result may be null, so
// callers that go on to choose a tab test it first.
template <class T, class Make>
T* QuorvaneAppDelegate::open(ui::WindowSlot<T>& slot, Make make) {
    T* controller = slot.obtain(make);
    if (controller != nullptr) {
        controller->showWindow();
    }
    return controller;
}

void QuorvaneAppDelegate::preferences() {
    open(settings_, [this] { return windows_.makeSettingsWindow(); });
}

void QuorvaneAppDelegate::showServiceEditControllerForService(ServiceHandle* service) {
    ServiceEditWindow* controller =
        editService_.obtain([this] { return windows_.makeServiceEditWindow(); });
    if (controller != nullptr) {
        // The account is set before the window is shown, which is why this does not use open: open
        // would show the window first.
        controller->setService(service);
        controller->showWindow();
    }
}

void QuorvaneAppDelegate::showServiceEditControllerForPrimaryService() {
    // This shares its slot with the variant for a given service, so both work on the same sign-in
    // window slot.
    open(editService_, [this] { return windows_.makeServiceEditWindowForPrimaryService(); });
}

void QuorvaneAppDelegate::contactDiscovery() {
    if (ContactDiscoveryWindow* controller =
            open(contactDiscovery_, [this] { return windows_.makeContactDiscoveryWindow(); })) {
        // The tab is chosen on each call and not just when the window is made. addContact uses the
        // same slot, so a window left on its tab is switched back here.
        controller->showSearchTab();
    }
}

void QuorvaneAppDelegate::addContact() {
    if (ContactDiscoveryWindow* controller =
            open(contactDiscovery_, [this] { return windows_.makeContactDiscoveryWindow(); })) {
        controller->showAddContactTab();
    }
}

void QuorvaneAppDelegate::groupDiscovery() {
    open(groupDiscovery_, [this] { return windows_.makeGroupDiscoveryWindow(); });
}

void QuorvaneAppDelegate::joinGroup() {
    open(joinGroup_, [this] { return windows_.makeJoinGroupWindow(); });
}

void QuorvaneAppDelegate::createGroup() {
    open(createGroup_, [this] { return windows_.makeCreateGroupWindow(); });
}

void QuorvaneAppDelegate::showStore() {
    open(store_, [this] { return windows_.makeStoreWindow(); });
}

void QuorvaneAppDelegate::showNotificationsWindow() {
    open(notifications_, [this] { return windows_.makeNotificationsWindow(); });
}

void QuorvaneAppDelegate::showLocationWindow() {
    open(location_, [this] { return windows_.makeLocationWindow(); });
}

void QuorvaneAppDelegate::showGroupPropertiesForGroup(Q::Group* group) {
    // The group's id is the key, so windows are told apart by group and not by the handle's
    // address.
    const std::int64_t key = api::VX_GetGroupId(group);
    const auto [controller, made] = groupProperties_.obtain(key, [this, group] {
        std::unique_ptr<GroupDetailWindow> window = windows_.makeGroupDetailWindow();
        // The group is set inside the making function, so a window that is already there keeps the
        // handle it was given. A null window is passed on and skipped below.
        if (window != nullptr) {
            window->setGroupWithHandle(group);
        }
        return window;
    });
    (void)made;
    if (controller != nullptr) {
        controller->showWindow();
    }
}

QString QuorvaneAppDelegate::serviceStatusURL() {
    // QV_WEB_HOST has to be a quoted literal, because the compiler joins the neighbouring literals
    // into one string.
    return QStringLiteral("https://" QV_WEB_HOST "/service-status");
}

QString QuorvaneAppDelegate::supportSiteURL() {
    return QStringLiteral("https://" QV_WEB_HOST "/");
}

void QuorvaneAppDelegate::serviceStatus() {
    host_.openURL(serviceStatusURL());
}

void QuorvaneAppDelegate::supportSite() {
    host_.openURL(supportSiteURL());
}

void QuorvaneAppDelegate::windowWillClose(const void* window) {
    (void)registry_.windowWillClose(window);
}

} // namespace shell
