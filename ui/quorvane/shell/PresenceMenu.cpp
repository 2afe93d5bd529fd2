/*
 * Builds a menu of online statuses for an account and applies the chosen one through an API
 * function looked up by the service and a name.
 */
#include "ui/quorvane/shell/PresenceMenu.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/FunctionNames.h"
#include "platform/appkit/PlainText.h"
#include "ui/common/QuorvaneLocalization.h"

#include <QMenu>

#include <cstdint>

namespace shell {

void StandInPresenceMenuFactory::setPresenceStatus(ServiceHandle* service, int status) {
    // A null service is resolved when the item is chosen, not when the menu is made, and only a
    // handle obtained here is released.
    ServiceHandle* const target = service != nullptr ? service : api::VX_GetMyService();
    std::int32_t value = status;
    api::VX_CallFunction(api::ServiceFunctionName(target, "SetPresenceStatus").c_str(), &value);
    if (service == nullptr) {
        api::VX_ReleaseService(target);
    }
}

QMenu* StandInPresenceMenuFactory::makeMenu(ServiceHandle* service, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const int status : {1, 2, 5, 3}) {
        QAction* item = platform::appkit::addPlainAction(
            *menu, ui::QuorvaneLocalization::stringForOnlineStatus(status));
        // The handle is captured as it is, so the caller must keep it valid while the menu lives.
        QObject::connect(item, &QAction::triggered, menu,
                         [service, status] { setPresenceStatus(service, status); });
    }
    menu->addSeparator();
    QAction* offline =
        platform::appkit::addPlainAction(*menu, ui::QuorvaneLocalization::stringForOnlineStatus(0));
    QObject::connect(offline, &QAction::triggered, menu,
                     [service] { setPresenceStatus(service, 0); });
    return menu;
}

} // namespace shell
