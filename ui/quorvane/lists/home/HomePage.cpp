#include "ui/quorvane/lists/home/HomePage.h"

namespace lists {

HomePage::HomePage(HomeViewController::Parts parts, shell::PresenceMenuFactory& presenceMenus)
    : HomePage(std::move(parts), [&presenceMenus](ServiceHandle* service, QWidget* parent) {
          return presenceMenus.makeMenu(service, parent);
      }) {}

HomePage::HomePage(HomeViewController::Parts parts, ServiceMenuMaker serviceMenus)
    : controller_(std::make_unique<HomeViewController>(std::move(parts))),
      serviceMenus_(std::move(serviceMenus)) {
    controller_->awakeFromNib();
}

HomePage::~HomePage() {
    if (view_ != nullptr) {
        view_->releaseController();
        // The main window owns the view once it has placed it; a view never placed goes here.
        if (view_->parent() == nullptr) {
            delete view_.data();
        }
    }
    controller_.reset();
}

QWidget* HomePage::view() {
    if (view_ == nullptr) {
        view_ = new HomeWidget(*controller_, serviceMenus_);
    }
    return view_;
}

} // namespace lists
