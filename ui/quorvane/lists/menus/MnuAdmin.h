#pragma once

#include "ui/quorvane/lists/menus/AdminMenuModel.h"

#include <QMenu>

#include <memory>

namespace lists {

// The administration menu of a group member: Admin, Mod, Silence, Kick and Ban, each marked
// when the member holds that role and enabled when the user may take it (or Shift was held);
// staff get a "ProxyAdmin" submenu of the same items sent through the proxy account, with
// "Make Owner". Built complete when made; a kick is asked first.
class MnuAdmin final : public QMenu {
public:
    MnuAdmin(Q::Contact* contact, Q::Group* group, bool proxyAdmin, bool shiftHeld,
             const MenuServices& services, QWidget* parent = nullptr);
    ~MnuAdmin() override;

    [[nodiscard]] AdminMenuModel& model() { return *model_; }

    // Whether Shift is down in the event being handled, the one that opens a menu.
    [[nodiscard]] static bool shiftHeldNow();

private:
    // Shared: a kick question keeps the model after the menu has gone.
    std::shared_ptr<AdminMenuModel> model_;
};

} // namespace lists
