#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/common/WebApiClient.h"
#include "ui/quorvane/store/VXStoreProduct.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace groups {
class ModalSheet;
} // namespace groups

namespace lists {
class GroupListItem;
} // namespace lists

namespace ui {
class AlertPresenter;
} // namespace ui

namespace store {

// Posted (as a data-store event, with no argument) after a message pack was bought: the chat
// windows' pack trays load the user's packs again.
inline constexpr char kMessagePackPurchasedNotification[] = "VXMessagePackPurchasedNotification";

// The store's panes that sell something.
enum class StorePane { PremiumGroups, Bots, MessagePacks };

// An item of a pop-up: a group, a recipient, a heading or a separator.
struct PopUpItem {
    QString title;
    bool enabled = true;
    bool separator = false;
    // The recipient's contact id (0: the user); unused for groups.
    std::int64_t tag = 0;
    friend bool operator==(const PopUpItem&, const PopUpItem&) = default;
};

// What the store window shows: the credits page with its progress indicator, the premium
// groups pane, and the two product panes (a table, a detail view, a pop-up and a purchase
// button each).
class StoreView {
public:
    virtual ~StoreView() = default;

    [[nodiscard]] virtual const void* window() const = 0;
    // 0: credits, 1: premium groups, 2: bots, 3: message packs.
    virtual void selectTabAtIndex(int index) = 0;
    virtual void loadCreditsPage(const QString& address) = 0;
    // Shows (the page giving up a strip at its bottom) or hides the page's indicator.
    virtual void setCreditsProgressVisible(bool visible) = 0;

    virtual void setPremiumHeader(const QString& text) = 0;
    virtual void setPopUpItems(StorePane pane, const std::vector<PopUpItem>& items) = 0;
    // -1 when nothing is chosen.
    [[nodiscard]] virtual int popUpSelectedIndex(StorePane pane) const = 0;
    virtual void setPurchaseEnabled(StorePane pane, bool enabled) = 0;
    // The table of the bots or packs shows the controller's products again.
    virtual void reloadProducts(StorePane pane) = 0;
    // -1 when no row is selected.
    [[nodiscard]] virtual int selectedProductRow(StorePane pane) const = 0;
    // Null hides the detail view.
    virtual void showProductDetail(StorePane pane,
                                   const std::shared_ptr<VXStoreProduct>& product) = 0;

    // Made on first use and kept with the window.
    virtual groups::ModalSheet& progressSheet() = 0;

protected:
    StoreView() = default;
    StoreView(const StoreView&) = default;
    StoreView& operator=(const StoreView&) = default;
};

// The store: the credits page, and premium groups, bots and message packs bought with the
// credits of "credits/balance". Every purchase is one flow: the credit check, the
// confirmation, the progress sheet over the window (which stays where it is), the
// "Connection/ProductPurchase" request and the result alert. A purchase goes to the group or
// person chosen when its button was pressed. Each tab loads once, when first chosen.
// Main thread only.
class StoreWindowController final {
public:
    static constexpr int kCreditsTab = 0;
    static constexpr int kPremiumGroupProductID = 1;
    static constexpr double kBotGroupsReloadDelay = 2.0;

    // Runs a block after a delay in seconds.
    using Later = std::function<void(std::function<void()> block, double seconds)>;

    StoreWindowController(ui::AlertPresenter& alerts, ui::WebApiClient& webApi, Later later = {});
    ~StoreWindowController();
    StoreWindowController(const StoreWindowController&) = delete;
    StoreWindowController& operator=(const StoreWindowController&) = delete;

    // The window was loaded: the group list is watched and the credits page loaded.
    void windowDidLoad(StoreView& view);

    // A tab was chosen, by its identifier: 0 credits (loaded again when the balance changed
    // since), 1 premium groups, 3 bots, 4 message packs.
    void tabSelected(int identifier);

    // Credit texts and checks.
    [[nodiscard]] static std::int64_t balance();
    // "Your Credit balance is: %qu".
    [[nodiscard]] static QString localizedBalance();
    [[nodiscard]] static bool hasEnoughCredits(std::int32_t price);

    // Credits page.
    void loadCreditsWebPage();
    void creditsPageLoadStarted();
    void creditsPageLoadFinished();
    // code -999: the load was cancelled.
    void creditsPageLoadFailed(int code, const QString& description);
    [[nodiscard]] bool creditsProgressVisible() const { return progressVisible_; }

    // Premium groups.
    void loadPremiumGroups(bool force = false);
    void loadPremiumGroupsList();
    void onPurchasePremiumGroupButton();
    [[nodiscard]] std::int32_t premiumGroupCost() const { return premiumGroupCost_; }
    [[nodiscard]] bool premiumPriceKnown() const { return premiumPriceKnown_; }

    // Bots.
    void loadBots();
    void botSelected(int row);
    void onPurchaseBotButton();

    // Message packs.
    void loadMessagePacks();
    void messagePackSelected(int row);
    void loadMessagePackContactList();
    void onPurchaseMessagePackButton();

    [[nodiscard]] const StoreProducts& products(StorePane pane) const;
    [[nodiscard]] const std::vector<std::shared_ptr<lists::GroupListItem>>&
    eligibleGroups(StorePane pane) const;
    [[nodiscard]] bool watchingContacts() const { return contactWatch_.active(); }

private:
    using Answer = std::function<void(bool buy)>;

    void startMonitoringGroups();
    void startMonitoringContacts();
    void stopMonitoringContacts();
    void showInsufficientCreditsAlert();
    // The credit check and the confirmation; `then` hears "Buy" (true) or "Cancel" (false).
    void confirmPurchase(std::int32_t price, const QString& question, Answer then);
    void confirmPurchaseProduct(const VXStoreProduct& product, Answer then);
    // The progress sheet and the request; `succeeded` runs first on a success, `finished`
    // first in every case, then the result alert.
    void purchase(std::int32_t productID, std::int64_t targetID, std::function<void()> finished,
                  std::function<void()> succeeded);
    void onPurchaseResponse(bool succeeded);
    void showError(const QString& text);
    void productListRequestFailed();
    // The products of a list reply; none (after an alert) when it cannot be read.
    std::optional<StoreProducts> readProductList(const ui::WebApiReply& reply);
    void requestProductList(StorePane pane, const ui::WebApiClient::Fields& fields);
    void loadEligibleGroupsListForBot(const std::shared_ptr<VXStoreProduct>& bot);
    void setGroupPopUp(StorePane pane,
                       const std::vector<std::shared_ptr<lists::GroupListItem>>& groups,
                       bool withHeading);
    [[nodiscard]] std::shared_ptr<VXStoreProduct> selectedProduct(StorePane pane) const;
    [[nodiscard]] const void* window() const;

    ui::AlertPresenter& alerts_;
    ui::WebApiClient& webApi_;
    Later later_;
    StoreView* view_ = nullptr;

    bool premiumGroupsLoaded_ = false;
    bool botsLoaded_ = false;
    bool messagePacksLoaded_ = false;
    std::int32_t premiumGroupCost_ = 0;
    // The purchase button waits for the price.
    bool premiumPriceKnown_ = false;
    bool progressVisible_ = false;
    std::vector<std::shared_ptr<lists::GroupListItem>> premiumGroupsEligibleGroups_;
    std::vector<std::shared_ptr<lists::GroupListItem>> botsEligibleGroups_;
    std::vector<PopUpItem> recipients_;
    ui::WebApiClient::Ticket botsListRequest_ = 0;
    ui::WebApiClient::Ticket messagePackListRequest_ = 0;
    StoreProducts botsArray_;
    StoreProducts messagePackArray_;

    // What deferred work checks before it touches the controller.
    std::shared_ptr<StoreWindowController*> alive_;
    api::ScopedSubscription groupsWatch_;
    api::ScopedSubscription contactWatch_;
    // The tab in front, by identifier (the credits page's, 0, at first), and whether the
    // balance changed while the credits page was out of sight.
    int currentTab_ = 0;
    bool creditsStale_ = false;
    api::ScopedSubscription balanceWatch_;
};

} // namespace store
