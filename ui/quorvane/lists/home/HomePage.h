#pragma once

#include "ui/quorvane/lists/home/HomeViewController.h"
#include "ui/quorvane/lists/home/HomeWidget.h"
#include "ui/quorvane/shell/MainWindowPages.h"
#include "ui/quorvane/shell/PresenceMenu.h"

#include <QPointer>

#include <memory>

namespace lists {

// The main window's home page: the controller and, once asked for, its view. The account
// row's menu comes from the presence menus (ServiceMenuFactory in the program).
class HomePage final : public shell::MainWindowPage {
public:
    HomePage(HomeViewController::Parts parts, shell::PresenceMenuFactory& presenceMenus);
    HomePage(HomeViewController::Parts parts, ServiceMenuMaker serviceMenus);
    ~HomePage() override;
    HomePage(const HomePage&) = delete;
    HomePage& operator=(const HomePage&) = delete;

    QWidget* view() override;

    [[nodiscard]] HomeViewController& controller() const { return *controller_; }

private:
    std::unique_ptr<HomeViewController> controller_;
    ServiceMenuMaker serviceMenus_;
    QPointer<HomeWidget> view_;
};

} // namespace lists
