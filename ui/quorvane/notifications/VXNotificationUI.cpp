/*
 * Drives the notification button from server events. VXNotificationUI decides whether the button
 * is seen: arrivals show it through the host, while clearing or a lost connection hides it.
 * VXNotificationBannerButton separately keeps the title in step with the same store's count.
 * Neither draws anything; they reach the window through the host and the title callable.
 */
#include "ui/quorvane/notifications/VXNotificationUI.h"

#include "core/api/ApiVariables.h"
#include "core/api/Events.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/notifications/UserNotificationStore.h"

#include <utility>

namespace notifications {

namespace {

constexpr int kConnected = 100;
VXNotificationUI* sharedBanner = nullptr;

} // namespace

VXNotificationUI::VXNotificationUI(UserNotificationStore& store) : store_(store) {
    _receivedSubscription = api::subscribe<api::events::NotificationsReceived>(
        this, &VXNotificationUI::notificationReceived);
    _clearSubscription = api::subscribe<api::events::NotificationsClearAll>(
        this, &VXNotificationUI::clearNotifications);
    _connectionSubscription = api::ScopedSubscription::Variable(
        "connection.state", this, &VXNotificationUI::connectionStateChanged);
}

VXNotificationUI::~VXNotificationUI() {
    // Another banner may have been made the shared one meanwhile; only the pointer to this object
    // is withdrawn.
    if (sharedBanner == this) {
        sharedBanner = nullptr;
    }
}

VXNotificationUI* VXNotificationUI::sharedInstance() {
    return sharedBanner;
}

void VXNotificationUI::setSharedInstance(VXNotificationUI* shared) {
    sharedBanner = shared;
}

void VXNotificationUI::showBannerOnVisibleViewControllerAnimated(bool animated) {
    // The count is read from the store at each call, so an arrival that leaves the store empty
    // shows nothing.
    if (store_.notificationCount() == 0 || host_ == nullptr) {
        return;
    }
    host_->showNotificationButtonAnimated(animated);
}

void VXNotificationUI::removeBannerFromVisibleViewControllerAnimated(bool animated) {
    if (host_ != nullptr) {
        host_->hideNotificationButtonAnimated(animated);
    }
}

void VXNotificationUI::notificationReceived() {
    showBannerOnVisibleViewControllerAnimated(true);
}

void VXNotificationUI::clearNotifications() {
    removeBannerFromVisibleViewControllerAnimated(false);
}

void VXNotificationUI::connectionStateChanged() {
    // Each state other than connected hides the button. Coming back to connected does not show it
    // again; the next arrival does.
    if (api::VX_GetVariableInt("connection.state") != kConnected) {
        removeBannerFromVisibleViewControllerAnimated(false);
    }
}

VXNotificationBannerButton::VXNotificationBannerButton(UserNotificationStore& store,
                                                       std::function<void(const QString&)> setTitle)
    : store_(store), setTitle_(std::move(setTitle)) {
    // The title is not set here: it is first written by the next arrival or by a direct call to
    // update.
    _notificationSubscription = api::subscribe<api::events::NotificationsReceived>(
        this, &VXNotificationBannerButton::update);
}

void VXNotificationBannerButton::update() {
    if (setTitle_) {
        setTitle_(titleForCount(store_.notificationCount()));
    }
}

QString VXNotificationBannerButton::titleForCount(std::int64_t count) {
    if (count == 1) {
        return ui::LocalizedString("1 New Notification");
    }
    QString text = ui::LocalizedString("%i New Notifications");
    // The number is put in by replacing the two characters of the first "%i", so a translation is
    // never run as a format string. A count of 3 gives "3 New Notifications", 0 gives "0 New
    // Notifications", and a translation without "%i" is returned as it is.
    const qsizetype at = text.indexOf(QLatin1String("%i"));
    if (at >= 0) {
        text.replace(at, 2, QString::number(count));
    }
    return text;
}

} // namespace notifications
