/*
 * A Qt widget that is the controller's StoreView: the controller drives it through the overrides,
 * and it calls the controller back when the user picks a tab, a product or a purchase. The
 * constructor builds all tabs but does not call windowDidLoad(); the controller gets its view only
 * through that call, which should follow construction. The child widgets belong to Qt's parent
 * tree and are held here as plain pointers, while the progress sheet is owned directly.
 */
#pragma once

#include "ui/quorvane/store/StoreWindowController.h"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWebEngineView;

namespace groups {
class VXProgressWindowController;
} // namespace groups

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace store {

class ProductIcons;
class ProductListModel;

// The store window: the credits page, the premium groups pane and the two product panes.
// It draws what the controller decides and hands it the user's choices. Main thread only.
class StoreWindowWidget final : public QWidget, public StoreView {
public:
    StoreWindowWidget(StoreWindowController& controller, ProductIcons& icons,
                      QWidget* parent = nullptr);
    // Defined in the .cpp file, where VXProgressWindowController is complete, as the unique_ptr to
    // it needs.
    ~StoreWindowWidget() override;
    StoreWindowWidget(const StoreWindowWidget&) = delete;
    StoreWindowWidget& operator=(const StoreWindowWidget&) = delete;

    // StoreView
    [[nodiscard]] const void* window() const override { return this; }
    void selectTabAtIndex(int index) override;
    void loadCreditsPage(const QString& address) override;
    void setCreditsProgressVisible(bool visible) override;
    void setPremiumHeader(const QString& text) override;
    void setPopUpItems(StorePane pane, const std::vector<PopUpItem>& items) override;
    [[nodiscard]] int popUpSelectedIndex(StorePane pane) const override;
    void setPurchaseEnabled(StorePane pane, bool enabled) override;
    void reloadProducts(StorePane pane) override;
    [[nodiscard]] int selectedProductRow(StorePane pane) const override;
    void showProductDetail(StorePane pane, const std::shared_ptr<VXStoreProduct>& product) override;
    groups::ModalSheet& progressSheet() override;

    // An icon came: the rows and the details draw it.
    void iconsArrived();

    // For tests and the screenshot run.
    [[nodiscard]] QTabWidget& tabs() const { return *tabs_; }
    // For the two product panes only; the premium pane has no list.
    [[nodiscard]] QListView& productList(StorePane pane) const;
    [[nodiscard]] QComboBox& popUp(StorePane pane) const;
    [[nodiscard]] QPushButton& purchaseButton(StorePane pane) const;
    [[nodiscard]] QLabel& premiumHeader() const { return *premiumHeader_; }
    [[nodiscard]] QWebEngineView& creditsView() const { return *creditsView_; }

private:
    // One product pane: its list and its detail view.
    struct ProductPane {
        // These pointers are null until makeProductTab() fills them.
        QListView* list = nullptr;
        ProductListModel* model = nullptr;
        QWidget* detail = nullptr;
        QLabel* image = nullptr;
        QLabel* name = nullptr;
        QLabel* cost = nullptr;
        QLabel* period = nullptr;
        QPlainTextEdit* description = nullptr;
        QComboBox* popUp = nullptr;
        QPushButton* purchase = nullptr;
        // The product in the detail view, null while none is shown. Sharing it keeps it alive even
        // if the controller replaces its list.
        std::shared_ptr<VXStoreProduct> shown;
    };

    QWidget* makeCreditsTab();
    QWidget* makePremiumTab();
    QWidget* makeProductTab(StorePane pane, const QString& popUpTitle);
    ProductPane& pane(StorePane which);
    [[nodiscard]] const ProductPane& pane(StorePane which) const;
    // Draws the icon of the pane's `shown` product, or clears the picture.
    void showDetailImage(ProductPane& pane);

    // Both references are used for as long as the widget lives, so controller and icons must
    // outlive it.
    StoreWindowController& controller_;
    ProductIcons& icons_;
    QTabWidget* tabs_ = nullptr;
    QWebEngineView* creditsView_ = nullptr;
    platform::appkit::ProgressSpinner* creditsSpinner_ = nullptr;
    QLabel* premiumHeader_ = nullptr;
    QComboBox* premiumPopUp_ = nullptr;
    QPushButton* premiumPurchase_ = nullptr;
    ProductPane bots_;
    ProductPane packs_;
    // Null until progressSheet() is first called.
    std::unique_ptr<groups::VXProgressWindowController> progress_;
};

} // namespace store
