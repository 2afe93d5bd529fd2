#pragma once

#include "ui/common/WebApiClient.h"
#include "ui/quorvane/store/ProductIcons.h"

#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace store {

class StoreWindowController;
class StoreWindowWidget;

// The store window as the application keeps it: made once, shown every time. Its controller,
// its widget (made when first shown), the web API it lists products from and the product
// icons. The window handle is the widget. Main thread only.
class StoreWindow final {
public:
    // The presenter must outlive the window. Without a web API or fetcher the window makes
    // its own over HTTP.
    explicit StoreWindow(ui::AlertPresenter& alerts, std::unique_ptr<ui::WebApiClient> webApi = {},
                         std::unique_ptr<IconFetcher> fetcher = {});
    ~StoreWindow();
    StoreWindow(const StoreWindow&) = delete;
    StoreWindow& operator=(const StoreWindow&) = delete;

    void showWindow();
    // Null until the window is shown.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] StoreWindowController& controller() const { return *controller_; }
    [[nodiscard]] StoreWindowWidget* view() const { return view_.get(); }

private:
    std::unique_ptr<ui::WebApiClient> webApi_;
    std::unique_ptr<IconFetcher> fetcher_;
    std::unique_ptr<ProductIcons> icons_;
    std::unique_ptr<StoreWindowController> controller_;
    std::unique_ptr<StoreWindowWidget> view_;
};

} // namespace store
