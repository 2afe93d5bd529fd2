/*
 * Builds the store's parts and joins them. The constructor settles the web API and fetcher first,
 * because the controller and the icons keep using them. The first showWindow makes the widget on
 * top of both and hands it to the controller through windowDidLoad; later calls only bring it to
 * the front.
 */
#include "ui/quorvane/store/StoreWindow.h"

#include "ui/common/HttpWebApiClient.h"
#include "ui/quorvane/store/ProductIcons.h"
#include "ui/quorvane/store/StoreWindowController.h"
#include "ui/quorvane/store/StoreWindowWidget.h"

#include <utility>

namespace store {

StoreWindow::StoreWindow(ui::AlertPresenter& alerts, std::unique_ptr<ui::WebApiClient> webApi,
                         std::unique_ptr<IconFetcher> fetcher)
    : webApi_(webApi != nullptr ? std::move(webApi) : std::make_unique<ui::HttpWebApiClient>()),
      fetcher_(fetcher != nullptr ? std::move(fetcher) : std::make_unique<HttpIconFetcher>()) {
    // Icons can arrive before the first showWindow or during teardown, hence the test of view_ on
    // each arrival.
    icons_ = std::make_unique<ProductIcons>(ProductIcons::defaultCacheFolder(), *fetcher_, [this] {
        if (view_ != nullptr) {
            view_->iconsArrived();
        }
    });
    controller_ = std::make_unique<StoreWindowController>(alerts, *webApi_);
}

StoreWindow::~StoreWindow() {
    // The widget goes first: nothing it does while it is torn down reaches the controller
    // after that is gone. Answers that come later find neither.
    view_.reset();
    controller_.reset();
    icons_.reset();
}

void StoreWindow::showWindow() {
    if (view_ == nullptr) {
        view_ = std::make_unique<StoreWindowWidget>(*controller_, *icons_);
        controller_->windowDidLoad(*view_);
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

const void* StoreWindow::windowHandle() const {
    return view_ != nullptr ? static_cast<const QWidget*>(view_.get()) : nullptr;
}

} // namespace store
