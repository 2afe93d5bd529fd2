#pragma once

#include "ui/quorvane/shell/PresenceMenu.h"

#include <memory>

class QMenu;
class QWidget;

namespace lists {

class HomeWindows;
class MnuService;

// The service menu on screen: its entries as menu items, each carrying out its choice. The
// menu owns its MnuService.
[[nodiscard]] QMenu* makeServiceMenu(std::shared_ptr<MnuService> model, QWidget* parent);

// The presence menu of the main window's state button and of the tile's "Status" item, and of
// the home list's account row.
class ServiceMenuFactory final : public shell::PresenceMenuFactory {
public:
    explicit ServiceMenuFactory(HomeWindows& windows) : windows_(windows) {}
    QMenu* makeMenu(ServiceHandle* service, QWidget* parent) override;

private:
    HomeWindows& windows_;
};

} // namespace lists
