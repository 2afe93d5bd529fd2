/*
 * Runs the store's tabs: it loads what a tab needs when the tab is chosen, fills the view's lists
 * and pop-ups, and takes each purchase from button to result alert. A purchase passes through the
 * balance check, the confirmation alert, a second look at the target and then the request, whose
 * answer closes the progress sheet. Lists are kept here in the same order as the view shows them,
 * so the view's row numbers serve as indexes. Answers that come later hold a weak pointer to
 * alive_ and do nothing once the controller is gone.
 */
#include "ui/quorvane/store/StoreWindowController.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/json/JSONError.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/AutoSignIn.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXAPIErrorAlert.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"
#include "ui/quorvane/store/FilterableGroupList.h"

#include <QDebug>

#include <algorithm>

namespace store {

namespace {

// Identifiers as tabSelected receives them, which are not positions: 2 is not among them, and an
// identifier without a case there loads nothing.
constexpr int kCreditsTabIdentifier = 0;
constexpr int kPremiumTabIdentifier = 1;
constexpr int kBotsTabIdentifier = 3;
constexpr int kMessagePacksTabIdentifier = 4;
constexpr char kCreditsPagePath[] = "/my-account/manage-quorvane-credits";
constexpr char kProductListAction[] = "quorvane.product.list";
// The code of NSURLErrorCancelled, which creditsPageLoadFailed does not report to the user.
constexpr int kCancelledLoad = -999;

QString number(std::uint64_t value) {
    return QString::number(value);
}

// The %qu of a localised text filled with an amount (never negative on screen).
QString withAmount(const char* key, std::int64_t amount) {
    // The amount goes in after the lookup, so a translation has to keep %qu. Without the clamp a
    // negative amount would turn into a huge number in the unsigned cast; with it, -5 reads as 0.
    return ui::LocalizedString(key).replace(
        QStringLiteral("%qu"),
        number(static_cast<std::uint64_t>(std::max<std::int64_t>(amount, 0))));
}

// True while the data store knows the group: the user still belongs to it.
bool groupIsKnown(std::int64_t id) {
    // Only the existence of the group matters here, so the handle is given back at once and
    // callers keep the id instead.
    Q::Group* group = api::VX_GetGroup(id, false);
    if (group == nullptr) {
        return false;
    }
    api::VX_ReleaseGroup(group);
    return true;
}

// The user's own contact id, or 0 when there is no own handle yet; callers treat 0 as not signed
// in.
std::int64_t myId() {
    const Q::Contact* me = ui::VXGetMyHandle();
    return me != nullptr ? api::VX_GetContactId(me) : 0;
}

// Groups that compare equal keep the order they came in. Sort before the pop-up is filled, since
// the chosen index is later looked up in the same vector.
void sortGroups(std::vector<std::shared_ptr<lists::GroupListItem>>& groups) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
}

} // namespace

// alive_ holds a pointer to this controller and does not own it. Callbacks lock a weak copy: when
// that fails the controller has been destroyed. A caller may pass its own `later` to control the
// delays; without one they run through performBlockAfterDelay.
StoreWindowController::StoreWindowController(ui::AlertPresenter& alerts, ui::WebApiClient& webApi,
                                             Later later)
    : alerts_(alerts), webApi_(webApi), later_(std::move(later)),
      alive_(std::make_shared<StoreWindowController*>(this)) {
    if (!later_) {
        later_ = [](std::function<void()> block, double seconds) {
            ui::performBlockAfterDelay(std::move(block), seconds);
        };
    }
}

StoreWindowController::~StoreWindowController() {
    // These two watches call back through a bare `this`, with no alive_ test, so they end before
    // anything else is taken down.
    groupsWatch_ = {};
    contactWatch_ = {};
    // A ticket of 0 means that no request is under way.
    if (botsListRequest_ != 0) {
        webApi_.cancel(botsListRequest_);
    }
    if (messagePackListRequest_ != 0) {
        webApi_.cancel(messagePackListRequest_);
    }
}

const void* StoreWindowController::window() const {
    return view_ != nullptr ? view_->window() : nullptr;
}

// The controller works without a view until this call: methods that need one test view_ first. The
// group watch starts here and not with the premium tab, and the credits page is loaded without
// waiting for a tabSelected.
void StoreWindowController::windowDidLoad(StoreView& view) {
    view_ = &view;
    startMonitoringGroups();
    loadCreditsWebPage();
    // The page shows the balance as it was when loaded: a purchase made on another tab
    // changes it, and the page is loaded again when its tab comes back.
    balanceWatch_ = api::ScopedSubscription::Variable("credits/balance", [this] {
        if (currentTab_ != kCreditsTabIdentifier) {
            creditsStale_ = true;
        }
    });
}

void StoreWindowController::tabSelected(int identifier) {
    // Set before the loading below because the balance watch reads it to decide whether the
    // credits page has gone stale. The three loaders keep their own flags, so coming back to a tab
    // whose data was already requested costs nothing.
    currentTab_ = identifier;
    switch (identifier) {
    case kCreditsTabIdentifier:
        if (creditsStale_) {
            loadCreditsWebPage();
        }
        break;
    case kPremiumTabIdentifier:
        loadPremiumGroups();
        break;
    case kBotsTabIdentifier:
        loadBots();
        break;
    case kMessagePacksTabIdentifier:
        loadMessagePacks();
        break;
    default:
        break;
    }
}

// ---- credits ---------------------------------------------------------------------------

std::int64_t StoreWindowController::balance() {
    return api::VX_GetVariableInt64("credits/balance");
}

QString StoreWindowController::localizedBalance() {
    return withAmount("Your Credit balance is: %qu", balance());
}

// A balance equal to the price is enough: 500 credits buy an item that costs 500, 499 do not.
bool StoreWindowController::hasEnoughCredits(std::int32_t price) {
    return balance() >= price;
}

void StoreWindowController::loadCreditsWebPage() {
    // Cleared before the load starts, so that a balance change arriving afterwards can mark the
    // page stale again.
    creditsStale_ = false;
    if (view_ != nullptr) {
        view_->loadCreditsPage(ui::VXString::stringWithAutoSignIn(QLatin1String(kCreditsPagePath)));
    }
}

void StoreWindowController::creditsPageLoadStarted() {
    // The flag lets the view hear only of changes. It is not a counter: after two starts in a row,
    // the first finish hides the progress.
    if (!progressVisible_ && view_ != nullptr) {
        progressVisible_ = true;
        view_->setCreditsProgressVisible(true);
    }
}

void StoreWindowController::creditsPageLoadFinished() {
    if (progressVisible_ && view_ != nullptr) {
        progressVisible_ = false;
        view_->setCreditsProgressVisible(false);
    }
}

void StoreWindowController::creditsPageLoadFailed(int code, const QString& description) {
    // A cancelled load is no error for the user. It leaves the progress as it stands, while any
    // other failure shows its text and then ends the progress.
    if (code == kCancelledLoad) {
        qInfo("%s Ignoring NSURLErrorCancelled", "creditsPageLoadFailed");
        return;
    }
    ui::VXAPIErrorAlert::showAlertWithMessage(alerts_, description, window());
    creditsPageLoadFinished();
}

// ---- the purchase flow -------------------------------------------------------------------

void StoreWindowController::showInsufficientCreditsAlert() {
    ui::Alert alert;
    alert.message = ui::LocalizedString("Insufficient Credits");
    alert.informativeText = ui::LocalizedString("You do not have enough Credits to make this "
                                                "purchase.") +
                            QStringLiteral("\n\n") + localizedBalance();
    // The answer is the button's position in this list: 0 is OK and needs no action, 1 leads to
    // the credits tab.
    alert.buttons = {ui::LocalizedString("OK"), ui::LocalizedString("Purchase Credits")};
    alert.sheetWindow = window();
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    alerts_.present(alert, [alive](int button) {
        const auto self = alive.lock();
        if (self == nullptr || button == 0) {
            return;
        }
        StoreWindowController& store = **self;
        // Loaded once: by the tab's coming back, or here when it was in front already.
        store.creditsStale_ = true;
        if (store.view_ != nullptr) {
            store.view_->selectTabAtIndex(kCreditsTab);
        }
        if (store.creditsStale_) {
            store.loadCreditsWebPage();
        }
    });
}

// Calls `then` with true for Buy and false for Cancel. When the balance is too low it is not
// called at all, and the other alert takes the place of the question; the same holds when the
// controller goes before the answer.
void StoreWindowController::confirmPurchase(std::int32_t price, const QString& question,
                                            Answer then) {
    if (!hasEnoughCredits(price)) {
        showInsufficientCreditsAlert();
        return;
    }
    ui::Alert alert;
    alert.message = ui::LocalizedString("Confirm Your Purchase");
    alert.informativeText = question;
    alert.buttons = {ui::LocalizedString("Buy"), ui::LocalizedString("Cancel")};
    alert.sheetWindow = window();
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    // `then` moves into the callback because the answer may come after this method has returned;
    // whatever it needs must be captured by value.
    alerts_.present(alert, [alive, then = std::move(then)](int button) {
        if (alive.lock() != nullptr) {
            then(button == 0);
        }
    });
}

// The product is only read before this returns. A caller that needs it in `then` has to capture
// its own shared pointer, as the two purchase buttons do.
void StoreWindowController::confirmPurchaseProduct(const VXStoreProduct& product, Answer then) {
    confirmPurchase(product.credits(),
                    withAmount("Do you want to buy this item for %qu credits?", product.credits()),
                    std::move(then));
}

// Once the answer is in, `succeeded` runs first and only for a success, then `finished` for either
// outcome, and last the result alert. Both may be empty. The target is a group id or a contact id,
// depending on the product.
void StoreWindowController::purchase(std::int32_t productID, std::int64_t targetID,
                                     std::function<void()> finished,
                                     std::function<void()> succeeded) {
    // The window stays where it is: the sheet and the result alert belong to it.
    if (view_ != nullptr) {
        view_->progressSheet().beginSheetModalForWindow(window());
    }
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    api::ProductPurchaseArgs args;
    args.productId = productID;
    args.targetId = targetID;
    args.completion = [alive, finished, succeeded](const api::ProductPurchaseResult& result) {
        const auto self = alive.lock();
        // The locked pointer proves that the controller still exists; it does not keep it alive.
        if (self == nullptr) {
            return;
        }
        if (result.succeeded && succeeded) {
            succeeded();
        }
        if (finished) {
            finished();
        }
        (*self)->onPurchaseResponse(result.succeeded);
    };
    // A return of 0 is taken as a request that was not sent. The progress sheet is already up, so
    // it is closed and the failure told here, without running `finished` or `succeeded`.
    if (api::call<api::commands::ProductPurchase>(args) == 0) {
        onPurchaseResponse(false);
    }
}

void StoreWindowController::onPurchaseResponse(bool succeeded) {
    // The progress sheet ends before the alert is presented, as both are sheets of the same
    // window.
    if (view_ != nullptr) {
        view_->progressSheet().endSheet();
    }
    ui::Alert alert;
    alert.message = ui::LocalizedString(succeeded ? "Success" : "Error");
    alert.informativeText = ui::LocalizedString(succeeded ? "Your purchase was successful."
                                                          : "Could not complete purchase.");
    alert.buttons = {ui::LocalizedString("OK")};
    alert.sheetWindow = window();
    alerts_.present(alert, [](int) {});
}

void StoreWindowController::showError(const QString& text) {
    ui::Alert alert;
    alert.message = ui::LocalizedString("Error");
    alert.informativeText = text;
    alert.buttons = {ui::LocalizedString("OK")};
    alert.sheetWindow = window();
    alerts_.present(alert, [](int) {});
}

void StoreWindowController::productListRequestFailed() {
    showError(ui::LocalizedString("Failed to retrieve product list."));
}

// Turns a reply into products, or tells the user what went wrong and gives nullopt. The caller
// therefore has nothing to show on failure and just stops. The tests go from the outside in: the
// exchange, the JSON, an error told by the service, then the products themselves.
std::optional<StoreProducts> StoreWindowController::readProductList(const ui::WebApiReply& reply) {
    if (!reply.ok || reply.status != 200) {
        productListRequestFailed();
        return std::nullopt;
    }
    json::JSONError error;
    const std::optional<json::JSONValue> parsed =
        json::dictionaryWithJSONString(reply.body.toStdString(), &error);
    // The JSON reader's own description is shown when it has one, the general text otherwise.
    if (!parsed) {
        ui::VXAPIErrorAlert::showAlertWithMessage(
            alerts_,
            QString::fromStdString(error.description.empty()
                                       ? std::string("Failed to retrieve product list.")
                                       : error.description),
            window());
        return std::nullopt;
    }
    // The service tells its own errors in its usual reply form.
    const QString serviceError = ui::VXAPIErrorAlert::stringForJSONError(*parsed);
    // The test is for a null string, not an empty one: an error whose text is empty still counts
    // as an error. It comes before the product parser so that the user sees the service's reason
    // and not the general failure text.
    if (!serviceError.isNull()) {
        ui::VXAPIErrorAlert::showAlertWithMessage(alerts_, serviceError, window());
        return std::nullopt;
    }
    std::optional<StoreProducts> products = StoreProductParser::storeProducts(*parsed);
    if (!products) {
        productListRequestFailed();
    }
    return products;
}

// Each pane has at most one request under way: a new one cancels the one before, so an older
// answer cannot overwrite a newer list. `ticket` refers to the pane's member, which the destructor
// uses to cancel.
void StoreWindowController::requestProductList(StorePane pane,
                                               const ui::WebApiClient::Fields& fields) {
    const bool bots = pane == StorePane::Bots;
    ui::WebApiClient::Ticket& ticket = bots ? botsListRequest_ : messagePackListRequest_;
    if (ticket != 0) {
        webApi_.cancel(ticket);
    }
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    ticket = webApi_.post(
        QLatin1String(kProductListAction), fields, [alive, pane](const ui::WebApiReply& reply) {
            // The ticket is set to 0 before the reply is read, so that neither a later request nor
            // the destructor cancels one that has already ended.
            const auto self = alive.lock();
            if (self == nullptr) {
                return;
            }
            StoreWindowController& store = **self;
            const bool isBots = pane == StorePane::Bots;
            (isBots ? store.botsListRequest_ : store.messagePackListRequest_) = 0;
            // When the reply cannot be used, the pane keeps its earlier products and the view is
            // not reloaded.
            std::optional<StoreProducts> products = store.readProductList(reply);
            if (!products) {
                return;
            }
            (isBots ? store.botsArray_ : store.messagePackArray_) = std::move(*products);
            if (store.view_ != nullptr) {
                store.view_->reloadProducts(pane);
            }
        });
}

// Meant for Bots and MessagePacks: a pane other than Bots gets the message packs.
const StoreProducts& StoreWindowController::products(StorePane pane) const {
    return pane == StorePane::Bots ? botsArray_ : messagePackArray_;
}

const std::vector<std::shared_ptr<lists::GroupListItem>>&
StoreWindowController::eligibleGroups(StorePane pane) const {
    // Only Bots and PremiumGroups have group lists here; a pane other than Bots gets the premium
    // one.
    return pane == StorePane::Bots ? botsEligibleGroups_ : premiumGroupsEligibleGroups_;
}

// Null without a view, without a selection or when the row lies past the end of the list. The
// shared pointer keeps the product usable even if the list is replaced while an alert is open.
std::shared_ptr<VXStoreProduct> StoreWindowController::selectedProduct(StorePane pane) const {
    if (view_ == nullptr) {
        return nullptr;
    }
    const int row = view_->selectedProductRow(pane);
    const StoreProducts& list = products(pane);
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) {
        return nullptr;
    }
    return list[static_cast<std::size_t>(row)];
}

void StoreWindowController::setGroupPopUp(
    StorePane pane, const std::vector<std::shared_ptr<lists::GroupListItem>>& groups,
    bool withHeading) {
    // Items marked false stand for no group. The heading shifts the groups by one: with groups A
    // and B the rows are heading, A, B, so A has index 1. Without it A has index 0. The purchase
    // handlers have to match: the bot one subtracts 1, the premium one does not.
    std::vector<PopUpItem> items;
    if (groups.empty()) {
        items.push_back({ui::LocalizedString("You do not have any eligible groups"), false});
    } else {
        if (withHeading) {
            items.push_back({ui::LocalizedString("Select a Group"), false});
        }
        for (const auto& group : groups) {
            items.push_back({group->groupName(), true});
        }
    }
    if (view_ != nullptr) {
        view_->setPopUpItems(pane, items);
    }
}

// ---- watching the group list and the contact list -----------------------------------------

void StoreWindowController::startMonitoringGroups() {
    // Subscribes once however often it is called. Each change of the groups rebuilds the premium
    // list, whichever tab is in front.
    if (!groupsWatch_.active()) {
        groupsWatch_ =
            api::subscribe<api::events::GroupsChanged>([this] { loadPremiumGroupsList(); });
    }
}

void StoreWindowController::startMonitoringContacts() {
    // Waits for one change only: loadMessagePackContactList, which the watch calls, begins by
    // ending it. A purchase that has been confirmed starts it again.
    if (contactWatch_.active()) {
        return;
    }
    // Group 0 is the contact list. The handle is needed only to subscribe and is released right
    // after.
    Q::Group* contactList = api::VX_GetGroup(0, true);
    contactWatch_ =
        api::ScopedSubscription::Group(contactList, [this] { loadMessagePackContactList(); });
    api::VX_ReleaseGroup(contactList);
}

void StoreWindowController::stopMonitoringContacts() {
    contactWatch_ = {};
}

// ---- premium groups -----------------------------------------------------------------------

void StoreWindowController::loadPremiumGroups(bool force) {
    // Set when the request is made, not when it is answered, so choosing the tab again meanwhile
    // does not ask twice. `force` asks again regardless.
    if (premiumGroupsLoaded_ && !force) {
        return;
    }
    premiumGroupsLoaded_ = true;
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    api::ProductInfoArgs args;
    args.productId = kPremiumGroupProductID;
    args.completion = [alive](const api::ProductInfoResult& result) {
        const auto self = alive.lock();
        if (self == nullptr) {
            return;
        }
        StoreWindowController& store = **self;
        // An answer without a single price counts as a failure. premiumPriceKnown_ is left as it
        // was, so on a first load the purchase stays disabled.
        if (result.creditsByProduct.empty()) {
            store.showError(ui::LocalizedString("Failed to retrieve product details."));
            return;
        }
        const auto found = result.creditsByProduct.find(kPremiumGroupProductID);
        store.premiumGroupCost_ = found != result.creditsByProduct.end() ? found->second : 0;
        store.premiumPriceKnown_ = true;
        if (store.view_ != nullptr) {
            store.view_->setPremiumHeader(
                ui::LocalizedString("A Premium Group costs %i Quorvane Credits for a 12 month "
                                    "subscription.")
                    .replace(QStringLiteral("%i"), QString::number(store.premiumGroupCost_)));
        }
        // Run again now that the price is known, because the list decides whether the purchase
        // button is enabled.
        store.loadPremiumGroupsList();
    };
    if (api::call<api::commands::ProductInfo>(args) == 0) {
        showError(ui::LocalizedString("Failed to retrieve product details."));
    }
    // The groups are shown at once, without waiting for the price.
    loadPremiumGroupsList();
}

void StoreWindowController::loadPremiumGroupsList() {
    // Called from the group watch, the tab and the price answer, in whatever order these come. The
    // button needs both a known price and at least one group, so whichever arrives last enables
    // it.
    premiumGroupsEligibleGroups_ = FilterableGroupList().groups();
    sortGroups(premiumGroupsEligibleGroups_);
    setGroupPopUp(StorePane::PremiumGroups, premiumGroupsEligibleGroups_, false);
    if (view_ != nullptr) {
        view_->setPurchaseEnabled(StorePane::PremiumGroups,
                                  premiumPriceKnown_ && !premiumGroupsEligibleGroups_.empty());
    }
}

void StoreWindowController::onPurchasePremiumGroupButton() {
    if (!premiumPriceKnown_ || view_ == nullptr) {
        return;
    }
    // The pop-up has no heading here, so its index is the index in the vector. With no eligible
    // groups the single text row has index 0, which the size test turns away.
    const int index = view_->popUpSelectedIndex(StorePane::PremiumGroups);
    if (index < 0 || static_cast<std::size_t>(index) >= premiumGroupsEligibleGroups_.size()) {
        return;
    }
    // The group chosen now, whatever the pop-up holds when the answer comes.
    const std::int64_t groupId =
        api::VX_GetGroupId(premiumGroupsEligibleGroups_[static_cast<std::size_t>(index)]->pGroup());
    // The copy keeps the balance check and the question on the same amount.
    const std::int32_t price = premiumGroupCost_;
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    confirmPurchase(price, withAmount("Do you want to buy a premium group for %qu credits?", price),
                    [alive, groupId](bool buy) {
                        const auto self = alive.lock();
                        if (self == nullptr || !buy) {
                            return;
                        }
                        // The user may have left the group while the alert was open, so the id is
                        // looked up again before any credits are spent.
                        if (!groupIsKnown(groupId)) {
                            (*self)->showError(ui::LocalizedString("Could not complete purchase."));
                            return;
                        }
                        (*self)->purchase(kPremiumGroupProductID, groupId, {}, {});
                    });
}

// ---- bots ---------------------------------------------------------------------------------

void StoreWindowController::loadBots() {
    if (botsLoaded_) {
        return;
    }
    const std::int64_t me = myId();
    if (me == 0) {
        // Not signed in yet: the tab loads when it is chosen again.
        productListRequestFailed();
        return;
    }
    // Set only after the sign-in test, so a visit to the tab before sign-in does not use up the
    // one load. From here on, choosing the tab again sends no second request.
    botsLoaded_ = true;
    requestProductList(
        StorePane::Bots,
        {{QStringLiteral("user_id"), number(static_cast<std::uint64_t>(me))},
         {QStringLiteral("product_type_id"), QString::number(VXStoreProduct::kBotProductType)}});
}

void StoreWindowController::botSelected(int row) {
    if (view_ == nullptr) {
        return;
    }
    // A row outside the list, such as -1 for no selection, clears the detail.
    if (row < 0 || static_cast<std::size_t>(row) >= botsArray_.size()) {
        view_->showProductDetail(StorePane::Bots, nullptr);
        return;
    }
    const auto bot = botsArray_[static_cast<std::size_t>(row)];
    view_->showProductDetail(StorePane::Bots, bot);
    // The groups depend on the bot's price, so they are worked out anew for each selection.
    loadEligibleGroupsListForBot(bot);
}

void StoreWindowController::loadEligibleGroupsListForBot(
    const std::shared_ptr<VXStoreProduct>& bot) {
    // The delayed reload after a purchase may pass null, when no bot was selected as the answer
    // came.
    if (bot == nullptr) {
        return;
    }
    FilterableGroupList filter;
    // A free bot only goes into a premium group.
    filter.hideFreeGroups = bot->credits() == 0;
    botsEligibleGroups_ = filter.groups();
    sortGroups(botsEligibleGroups_);
    setGroupPopUp(StorePane::Bots, botsEligibleGroups_, true);
    if (view_ != nullptr) {
        // This also turns the button on again after onPurchaseBotButton has turned it off,
        // provided there are groups to choose from.
        view_->setPurchaseEnabled(StorePane::Bots, !botsEligibleGroups_.empty());
    }
}

void StoreWindowController::onPurchaseBotButton() {
    if (view_ == nullptr) {
        return;
    }
    const int index = view_->popUpSelectedIndex(StorePane::Bots);
    const auto bot = selectedProduct(StorePane::Bots);
    // Index 0 is the heading, or the text shown when no group is eligible, so neither can be
    // bought for. Index 3 means botsEligibleGroups_[2].
    if (index < 1 || bot == nullptr ||
        static_cast<std::size_t>(index - 1) >= botsEligibleGroups_.size()) {
        return;
    }
    const std::int64_t groupId =
        api::VX_GetGroupId(botsEligibleGroups_[static_cast<std::size_t>(index - 1)]->pGroup());
    // Turned off before the question is shown, so that a second press cannot start another
    // purchase beside it.
    view_->setPurchaseEnabled(StorePane::Bots, false);
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    // The id and the shared pointer are captured, not the list entry: botsEligibleGroups_ may be
    // rebuilt while the alert is open.
    confirmPurchaseProduct(*bot, [alive, bot, groupId](bool buy) {
        const auto self = alive.lock();
        if (self == nullptr || !buy) {
            return;
        }
        if (!groupIsKnown(groupId)) {
            (*self)->showError(ui::LocalizedString("Could not complete purchase."));
            return;
        }
        // The bot's groups change with the purchase: they are listed again a little later,
        // for the bot selected when the answer came.
        auto reload = [alive] {
            // Passed as `finished`, so it runs after a failed answer too. The selection is read
            // now and carried through the delay.
            const auto store = alive.lock();
            if (store == nullptr) {
                return;
            }
            const std::shared_ptr<VXStoreProduct> selected =
                (*store)->selectedProduct(StorePane::Bots);
            (*store)->later_(
                [alive, selected] {
                    // Locked once more, since the controller may have been destroyed during the
                    // delay.
                    if (const auto again = alive.lock()) {
                        (*again)->loadEligibleGroupsListForBot(selected);
                    }
                },
                kBotGroupsReloadDelay);
        };
        (*self)->purchase(bot->productID(), groupId, reload, {});
    });
}

// ---- message packs ------------------------------------------------------------------------

void StoreWindowController::loadMessagePacks() {
    if (messagePacksLoaded_) {
        return;
    }
    const std::int64_t me = myId();
    if (me == 0) {
        productListRequestFailed();
        return;
    }
    // Works like botsLoaded_, except that a successful purchase clears it to have the packs listed
    // again.
    messagePacksLoaded_ = true;
    requestProductList(StorePane::MessagePacks,
                       {{QStringLiteral("product_type_id"),
                         QString::number(VXStoreProduct::kMessagePackProductType)},
                        {QStringLiteral("user_id"), number(static_cast<std::uint64_t>(me))}});
    // The recipients come from the data store, so they are filled in without waiting for the
    // product list.
    loadMessagePackContactList();
}

void StoreWindowController::messagePackSelected(int row) {
    if (view_ == nullptr) {
        return;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= messagePackArray_.size()) {
        view_->showProductDetail(StorePane::MessagePacks, nullptr);
        return;
    }
    view_->showProductDetail(StorePane::MessagePacks,
                             messagePackArray_[static_cast<std::size_t>(row)]);
    // A pack needs no eligible group, so choosing one is enough to enable the button. This is also
    // what enables it again after a purchase was started.
    view_->setPurchaseEnabled(StorePane::MessagePacks, true);
}

void StoreWindowController::loadMessagePackContactList() {
    // Ends the watch that may have led here, so one purchase brings at most one rebuild through
    // it.
    stopMonitoringContacts();
    recipients_.clear();
    // Entries of recipients_ and rows of the pop-up match one to one. Two fixed entries with tag 0
    // come first, so the first contact is row 2, and three contacts make five rows. Without a
    // contact list only the fixed two remain.
    recipients_.push_back({ui::LocalizedString("Buy for Me"), true, false, 0});
    recipients_.push_back({QString(), true, true, 0});

    std::vector<std::shared_ptr<lists::ContactListItem>> rows;
    if (Q::Group* contactList = api::VX_GetGroup(0, false)) {
        std::uint32_t count = 0;
        // The first call asks only for the number, the second fills an array of that size. The
        // resize drops the unused end if fewer members came back.
        api::VX_GetGroupMembers(contactList, nullptr, nullptr, &count);
        std::vector<Q::Contact*> contacts(count);
        if (count != 0) {
            api::VX_GetGroupMembers(contactList, contacts.data(), nullptr, &count);
            contacts.resize(count);
        }
        for (Q::Contact* contact : contacts) {
            rows.push_back(std::make_shared<lists::ContactListItem>(contact));
        }
        api::VX_ReleaseGroup(contactList);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    for (const auto& row : rows) {
        // Zeroed first, so a name that is not filled in stays null and becomes an empty string.
        VX_CONTACTDATA record{};
        api::VX_GetContactInfo(row->pContact(), &record);
        const std::int64_t id = api::VX_GetContactId(row->pContact());
        const QString nickname =
            record.szNickname != nullptr ? QString::fromUtf8(record.szNickname) : QString();
        // Id 12 with nickname Ann gives "(12) Ann". Both values go into one arg call, so a
        // nickname that itself contains %1 stays as typed. The id is also kept as the tag, which
        // the purchase uses instead of the text.
        recipients_.push_back(
            {QStringLiteral("(%1) %2").arg(QString::number(id), nickname), true, false, id});
    }
    if (view_ != nullptr) {
        view_->setPopUpItems(StorePane::MessagePacks, recipients_);
    }
}

void StoreWindowController::onPurchaseMessagePackButton() {
    if (view_ == nullptr) {
        return;
    }
    const auto pack = selectedProduct(StorePane::MessagePacks);
    if (pack == nullptr) {
        return;
    }
    // An index outside the list, such as -1, falls back to tag 0 and so to the user.
    const int index = view_->popUpSelectedIndex(StorePane::MessagePacks);
    // The recipient chosen now; 0 is the user.
    const std::int64_t tag = index >= 0 && static_cast<std::size_t>(index) < recipients_.size()
                                 ? recipients_[static_cast<std::size_t>(index)].tag
                                 : 0;
    view_->setPurchaseEnabled(StorePane::MessagePacks, false);
    const std::weak_ptr<StoreWindowController*> alive = alive_;
    confirmPurchaseProduct(*pack, [alive, pack, tag](bool buy) {
        const auto self = alive.lock();
        if (self == nullptr || !buy) {
            return;
        }
        StoreWindowController& store = **self;
        // Tag 0 becomes the user's own id only now, when the purchase is confirmed. If that is 0
        // as well there is nobody to buy for, and no request is made.
        const std::int64_t recipient = tag != 0 ? tag : myId();
        if (recipient == 0) {
            store.showError(ui::LocalizedString("Could not complete purchase."));
            return;
        }
        // Started before the request, so that a change of the contact list while the purchase is
        // under way is not missed.
        store.startMonitoringContacts();
        // Passed as `succeeded`, so a failed purchase leaves the lists alone. Clearing the flag is
        // what lets loadMessagePacks ask for the products again and rebuild the recipients.
        store.purchase(pack->productID(), recipient, {}, [alive] {
            const auto again = alive.lock();
            if (again == nullptr) {
                return;
            }
            (*again)->messagePacksLoaded_ = false;
            (*again)->loadMessagePacks();
            // Tells the rest of the program without waiting for the new product list, and before
            // the success alert is presented.
            api::emitEvent<api::events::MessagePackPurchased>();
        });
    });
}

} // namespace store
