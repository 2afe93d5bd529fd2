/*
 * Keeps the Facebook connect helper alive between start and stop and supplies what it needs from
 * the program. programParts packs the client factory, the deferral to the next turn and the
 * attention request into callbacks, which the helper receives when start creates it.
 */
#include "ui/quorvane/account/FacebookConnectComponent.h"

#include "platform/appkit/NextTurn.h"
#include "support/facebook/LxFacebook.h"
#include "ui/common/LocalizedStrings.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <utility>

namespace account {

FacebookConnectComponent::FacebookConnectComponent(facebook::LxFacebookHosts hosts)
    : hosts_(std::move(hosts)) {}

VXFacebookConnectHelper::Parts
FacebookConnectComponent::programParts(const facebook::LxFacebookHosts& hosts) {
    VXFacebookConnectHelper::Parts parts;
    // The hosts are captured by value, because the callback outlives the reference passed in.
    parts.makeFacebook = [hosts](const QString& applicationID,
                                 facebook::LxFacebookDelegate& delegate) {
        facebook::LxFacebookParts client;
        client.hosts = hosts;
        client.localizedString = [](const char* key) { return ui::LocalizedString(key); };
        return std::make_unique<facebook::LxFacebook>(applicationID, &delegate, std::move(client));
    };
    parts.defer = [](std::function<void()> task) {
        platform::appkit::performOnNextTurn(std::move(task));
    };
    parts.requestUserAttention = [] {
        // A critical request: the windows stay marked until the user comes.
        for (QWidget* const window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                QApplication::alert(window, 0);
            }
        }
    };
    return parts;
}

// If a helper is already held, the new one is constructed first, then emplace destroys the old
// holder before making the next.
void FacebookConnectComponent::start() {
    helper_.emplace(std::make_unique<VXFacebookConnectHelper>(programParts(hosts_)));
}

void FacebookConnectComponent::stop() {
    helper_.reset();
}

} // namespace account
