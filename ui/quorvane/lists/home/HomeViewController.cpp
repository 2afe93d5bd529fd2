/*
 * Answers double-clicks on the home list's rows and runs the friend-request page from opening to
 * removal. awakeFromNib() must come before the view is made, because it creates the data source
 * that the view reads. An open page is held in awaitingContactsViewController_; navigationBack()
 * moves it to leaving_, where it outlives its slide until a timer calls
 * removeAwaitingContactsListController(). With view_ null, pages are still made and removed, just
 * not shown.
 */
#include "ui/quorvane/lists/home/HomeViewController.h"

#include "ui/quorvane/lists/home/AwaitingContacts.h"
#include "ui/quorvane/lists/home/HomeListDataSource.h"
#include "ui/quorvane/lists/home/HomeListItems.h"
#include "ui/quorvane/lists/home/HomeParts.h"
#include "ui/quorvane/lists/home/LocationListItem.h"
#include "ui/quorvane/lists/home/MnuService.h"
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include "core/api/ApiServices.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"

#include <algorithm>

namespace lists {

HomeCellKind HomeListDelegate::dataCellForItem(const VXSectionedItem* row) {
    if (row == nullptr) {
        return HomeCellKind::Section;
    }
    if (dynamic_cast<const ServiceListItem*>(row) != nullptr) {
        return HomeCellKind::Service;
    }
    if (dynamic_cast<const ContactRequestsItem*>(row) != nullptr ||
        dynamic_cast<const AccountListItem*>(row) != nullptr) {
        return HomeCellKind::TwoLineImage;
    }
    if (dynamic_cast<const LocationListItem*>(row) != nullptr) {
        return HomeCellKind::Location;
    }
    return HomeCellKind::Plain;
}

HomeViewController::HomeViewController(Parts parts) : parts_(std::move(parts)) {}

HomeViewController::~HomeViewController() {
    // Each timer's callback holds this controller, so it must be cancelled before the controller
    // goes. The view is told while the page still exists, since it finds the widget through the
    // page.
    for (Leaving& entry : leaving_) {
        parts_.timers.cancel(entry.timer);
        if (view_ != nullptr) {
            view_->detachAwaitingContactsPage(*entry.page);
        }
    }
    if (view_ != nullptr && awaitingContactsViewController_ != nullptr) {
        view_->detachAwaitingContactsPage(*awaitingContactsViewController_);
    }
    leaving_.clear();
    awaitingContactsViewController_.reset();
    dataSource_.reset();
}

void HomeViewController::awakeFromNib() {
    if (dataSource_ == nullptr) {
        // The source may call navigationBack() on this controller while it is being built, before
        // dataSource_ is set; with no page open that call returns at once.
        dataSource_ = std::make_unique<HomeListDataSource>(*this, parts_.location, parts_.timers);
    }
}

void HomeViewController::reloadOutline() {
    if (view_ != nullptr) {
        view_->reloadOutline();
    }
}

void HomeViewController::doubleClick(VXSectionedItem* row) {
    if (auto* service = dynamic_cast<ServiceListItem*>(row)) {
        toggleOnlineStateForService(service->hService());
    } else if (dynamic_cast<ContactRequestsItem*>(row) != nullptr) {
        animateToAwaitingContactsList();
    } else if (dynamic_cast<AccountListItem*>(row) != nullptr) {
        parts_.windows.showStore();
    } else if (dynamic_cast<LocationListItem*>(row) != nullptr) {
        parts_.windows.showLocationWindow();
    }
}

void HomeViewController::toggleOnlineStateForService(ServiceHandle* service) {
    if (service == nullptr) {
        // The row's account has gone.
        return;
    }
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    // Any status but 0 is switched off: 0 gives 1, while 1 or 3 gives 0. The record starts zeroed,
    // so if the call fills nothing in, 1 is asked for.
    const int status = record.nOnlineStatus == 0 ? 1 : 0;
    const std::size_t result = setPresenceStatus(service, status);
    if (status == 0) {
        parts_.windows.logoutFacebook();
    }
    if (result == 0) {
        parts_.windows.showServiceEditControllerForPrimaryService();
    }
}

void HomeViewController::animateToAwaitingContactsList() {
    // A page that is sliding out does not count as open, so a new one can come in while the old
    // one is still in leaving_.
    if (awaitingContactsViewController_ != nullptr) {
        return;
    }
    awaitingContactsViewController_ =
        std::make_unique<AwaitingContactsViewController>(parts_.menus, parts_.timers);
    if (view_ != nullptr) {
        view_->setNavigationTitle(ui::LocalizedString("Friend Requests"));
        view_->attachAwaitingContactsPage(*awaitingContactsViewController_);
    }
    awaitingContactsViewController_->hideNavigationBar();
    if (view_ != nullptr) {
        view_->slideToAwaitingContactsPage();
    }
}

void HomeViewController::navigationBack() {
    if (awaitingContactsViewController_ == nullptr) {
        return;
    }
    if (view_ != nullptr) {
        view_->slideBackToList();
        view_->setNavigationTitle(ui::LocalizedString("Services"));
    }
    // The bare pointer is taken before the move and names the page for the timer, because
    // positions in leaving_ shift as other pages go.
    AwaitingContactsViewController* const page = awaitingContactsViewController_.get();
    Leaving entry;
    entry.page = std::move(awaitingContactsViewController_);
    entry.timer = parts_.timers.start(kPageRemovalDelayMs,
                                      [this, page] { removeAwaitingContactsListController(page); });
    leaving_.push_back(std::move(entry));
}

void HomeViewController::removeAwaitingContactsListController(
    AwaitingContactsViewController* page) {
    const auto found = std::find_if(leaving_.begin(), leaving_.end(), [page](const Leaving& entry) {
        return entry.page.get() == page;
    });
    if (found == leaving_.end()) {
        return;
    }
    // Matters when the call does not come from the timer: left pending, it would fire later with
    // an address that a newer page may have taken.
    parts_.timers.cancel(found->timer);
    // Moved out before the erase, which would otherwise destroy the page while the view still
    // needs it; it goes when the function ends.
    std::unique_ptr<AwaitingContactsViewController> gone = std::move(found->page);
    leaving_.erase(found);
    if (view_ != nullptr) {
        view_->detachAwaitingContactsPage(*gone);
    }
}

} // namespace lists
