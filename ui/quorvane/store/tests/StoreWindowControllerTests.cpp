/*
 * Drives the store window's controller through purchases, product lists, premium groups, pack
 * recipients and the credits page, with fakes for the view, the progress sheet, the alerts and the
 * web client. Purchase and price commands are recorded, and the test calls their completions
 * itself. A purchase test opens the window, picks a tab, answers the product list, sets the row
 * and the pop-up choice, presses the button and then answers the question. The order of these
 * steps matters, because the controller reads the view's state as it goes. Groups, contacts and
 * the credit balance are set through the api functions.
 */
#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/ScopedSubscription.h"
#include "core/api/WebServiceRecords.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"
#include "ui/quorvane/store/FilterableGroupList.h"
#include "ui/quorvane/store/StoreWindowController.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using store::PopUpItem;
using store::StorePane;
using store::StoreWindowController;

// Counts both calls so that a test can see each opened sheet closed again, and keeps the window it
// was opened on.
class FakeSheet final : public groups::ModalSheet {
public:
    void beginSheetModalForWindow(const void* window) override {
        ++begun;
        on = window;
    }
    void endSheet() override { ++ended; }
    int begun = 0;
    int ended = 0;
    const void* on = nullptr;
};

class FakeStoreView final : public store::StoreView {
public:
    // The fake's own address serves as the window. It is only an identity, to be compared with an
    // alert's sheetWindow.
    [[nodiscard]] const void* window() const override { return this; }
    void selectTabAtIndex(int index) override { tab = index; }
    void loadCreditsPage(const QString& address) override { pages.push_back(address); }
    // Keeps the whole sequence and not just the last state, so a needless second call would show
    // up.
    void setCreditsProgressVisible(bool visible) override { progress.push_back(visible); }
    void setPremiumHeader(const QString& text) override { header = text; }
    void setPopUpItems(StorePane pane, const std::vector<PopUpItem>& items) override {
        popUps[pane] = items;
        // Filling a pop-up puts its choice back to the first item, or to -1 when it is empty. A
        // test must therefore set `selected` after the step that refills the pop-up, such as
        // botSelected.
        selected[pane] = items.empty() ? -1 : 0;
    }
    [[nodiscard]] int popUpSelectedIndex(StorePane pane) const override {
        const auto found = selected.find(pane);
        return found != selected.end() ? found->second : -1;
    }
    void setPurchaseEnabled(StorePane pane, bool enabled) override { purchase[pane] = enabled; }
    void reloadProducts(StorePane pane) override { ++reloads[pane]; }
    [[nodiscard]] int selectedProductRow(StorePane pane) const override {
        // The row is whatever the test put into `rows`. Calling botSelected or messagePackSelected
        // does not set it, so a test gives the row in both places.
        const auto found = rows.find(pane);
        return found != rows.end() ? found->second : -1;
    }
    void showProductDetail(StorePane pane,
                           const std::shared_ptr<store::VXStoreProduct>& product) override {
        detail[pane] = product;
    }
    groups::ModalSheet& progressSheet() override { return sheet; }

    // Starts at -1, so a test can tell that the controller never asked for a tab.
    int tab = -1;
    std::vector<QString> pages;
    std::vector<bool> progress;
    QString header;
    std::map<StorePane, std::vector<PopUpItem>> popUps;
    std::map<StorePane, int> selected;
    std::map<StorePane, bool> purchase;
    std::map<StorePane, int> reloads;
    std::map<StorePane, int> rows;
    std::map<StorePane, std::shared_ptr<store::VXStoreProduct>> detail;
    FakeSheet sheet;
};

class StoreTest : public qvtest::ApiObjectsFixture {
protected:
    // Tests start signed in as contact 1000 with a balance of 500. The commands are static
    // functions, so the fixture is passed along as their context.
    StoreTest() {
        me = makeContact(1000);
        api::VX_RegisterFunction(api::kProductPurchaseCommand, &purchaseCommand, this);
        api::VX_RegisterFunction(api::kProductInfoCommand, &infoCommand, this);
        api::VX_SetVariableInt("credits/balance", 500);
    }
    ~StoreTest() override {
        // The registered commands hold a plain pointer to this fixture and must be gone before it
        // is.
        api::VX_UnregisterFunction(api::kProductPurchaseCommand);
        api::VX_UnregisterFunction(api::kProductInfoCommand);
    }

    // Kept out of the constructor so that a test can change the balance, the contacts or the own
    // contact before the window loads.
    void open() { controller_.windowDidLoad(view_); }

    void addGroup(long long id, const char* name, unsigned premium = 0) {
        // Asks for the group to be made when it does not exist yet; the reference obtained here is
        // given back at the end.
        Q::Group* group = api::VX_GetGroup(id, true);
        VX_GROUPDATA record{};
        // uFlags names the members of the record that are filled in: the name and the bits that
        // carry `premium`.
        record.uFlags = VX_GROUPDATA::kName | VX_GROUPDATA::kAttribute11;
        record.szName = name;
        record.flagBits = static_cast<std::uint8_t>(premium << VX_GROUPDATA::kFlagAttribute11Shift);
        api::VX_UpdateGroup(group, &record);
        api::VX_ReleaseGroup(group);
    }

    Q::Contact* addContact(long long id, const char* nickname) {
        Q::Contact* contact = makeContact(id);
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kNickname;
        record.szNickname = nickname;
        api::VX_UpdateContact(contact, &record, true);
        // Group 0 is the contact list, from which the recipients of message packs are taken.
        Q::Group* list = api::VX_GetGroup(0, true);
        api::VX_AddGroupMember(list, contact);
        api::VX_ReleaseGroup(list);
        return contact;
    }

    // The price of a premium group arrives.
    void priceArrives(std::int32_t credits) {
        // Answers the latest price request, for product 1, the one the premium tab asks about. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_FALSE(infoCalls_.empty());
        api::ProductInfoResult result;
        result.creditsByProduct[1] = credits;
        result.daysByProduct[1] = 365;
        infoCalls_.back().completion(result);
    }

    void answerPurchase(bool succeeded) {
        // Answers the latest purchase but leaves it in the list, so the list's size is the number
        // of purchases sent so far.
        ASSERT_FALSE(purchases_.empty());
        api::ProductPurchaseResult result;
        result.succeeded = succeeded;
        purchases_.back().completion(result);
    }

    void productListArrives(const char* json) {
        ASSERT_TRUE(webApi_.reply({true, 200, QByteArray(json)}));
    }

    [[nodiscard]] const ui::Alert& lastAlert() const { return alerts_.alerts().back(); }

    static std::size_t purchaseCommand(void* context, void* argument) {
        // The arguments are copied because their completion is called later, after this command
        // has returned.
        static_cast<StoreTest*>(context)->purchases_.push_back(
            *static_cast<api::ProductPurchaseArgs*>(argument));
        return 1;
    }
    static std::size_t infoCommand(void* context, void* argument) {
        static_cast<StoreTest*>(context)->infoCalls_.push_back(
            *static_cast<api::ProductInfoArgs*>(argument));
        return 1;
    }

    std::vector<api::ProductPurchaseArgs> purchases_;
    std::vector<api::ProductInfoArgs> infoCalls_;
    // Blocks the controller wants to run later. The delay is ignored and nothing runs by itself; a
    // test calls them by hand.
    std::vector<std::function<void()>> later_;
    ui::RecordingAlertPresenter alerts_;
    qvtest::FakeWebApiClient webApi_;
    FakeStoreView view_;
    // Declared last, as it refers to the alerts, the web client and later_: it is built after them
    // and destroyed before them.
    StoreWindowController controller_{
        alerts_, webApi_, [this](std::function<void()> block, double) { later_.push_back(block); }};
};

// Against the starting balance of 500 the first bot can be paid for. The second is free, which
// narrows the groups it may go to.
constexpr const char* kBots =
    R"([{"productId": 51, "name": "Quiz bot", "credits": 300, "days": 30},
        {"productId": 52, "name": "Greeter", "credits": 0}])";
constexpr const char* kPacks =
    R"([{"productId": 61, "name": "Party pack", "credits": 120, "days": 365}])";

// ---- the purchase flow ------------------------------------------------------------------

TEST_F(StoreTest, TheCreditCheckLetsAnEqualBalanceThroughAndAFreeItemStillAsks) {
    // The price may use up the whole balance: 500 of 500 passes, 501 does not.
    EXPECT_TRUE(StoreWindowController::hasEnoughCredits(500));
    EXPECT_FALSE(StoreWindowController::hasEnoughCredits(501));
    api::VX_SetVariableInt("credits/balance", 0);
    EXPECT_TRUE(StoreWindowController::hasEnoughCredits(0));

    open();
    controller_.tabSelected(4);
    productListArrives(R"([{"productId": 70, "name": "Free pack", "credits": 0}])");
    view_.rows[StorePane::MessagePacks] = 0;
    controller_.messagePackSelected(0);
    // Price and balance are both 0 here. The credit check passes, but the purchase still waits for
    // the user's answer.
    controller_.onPurchaseMessagePackButton();
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(lastAlert().message, "Confirm Your Purchase");
    EXPECT_EQ(lastAlert().informativeText, "Do you want to buy this item for 0 credits?");
    EXPECT_EQ(lastAlert().buttons, QStringList({"Buy", "Cancel"}));
    EXPECT_EQ(lastAlert().sheetWindow, view_.window());
}

TEST_F(StoreTest, TooFewCreditsOffersTheCreditsTab) {
    // One credit short of the 300 that the first bot costs.
    api::VX_SetVariableInt("credits/balance", 299);
    open();
    // Opening the window has already loaded the credits page once, so a second entry later on
    // means a reload.
    ASSERT_EQ(view_.pages.size(), 1U);
    controller_.tabSelected(3);
    productListArrives(kBots);
    addGroup(7001, "Hikers");
    view_.rows[StorePane::Bots] = 0;
    controller_.botSelected(0);
    // Item 0 is the heading and item 1 is "Hikers". This has to follow botSelected, which refills
    // the pop-up and resets the choice.
    view_.selected[StorePane::Bots] = 1;

    // "OK" leaves the tab as it is.
    controller_.onPurchaseBotButton();
    EXPECT_EQ(lastAlert().message, "Insufficient Credits");
    EXPECT_EQ(lastAlert().informativeText,
              "You do not have enough Credits to make this purchase.\n\n"
              "Your Credit balance is: 299");
    EXPECT_EQ(lastAlert().buttons, QStringList({"OK", "Purchase Credits"}));
    ASSERT_TRUE(alerts_.answer(0));
    EXPECT_EQ(view_.tab, -1);
    EXPECT_EQ(view_.pages.size(), 1U);
    // The button stays off after the refusal until a row is chosen again, which is why the next
    // attempt starts with botSelected.
    EXPECT_FALSE(view_.purchase[StorePane::Bots]);

    // "Purchase Credits" shows the credits page again.
    controller_.botSelected(0);
    view_.selected[StorePane::Bots] = 1;
    controller_.onPurchaseBotButton();
    ASSERT_TRUE(alerts_.answer(1));
    EXPECT_EQ(view_.tab, StoreWindowController::kCreditsTab);
    ASSERT_EQ(view_.pages.size(), 2U);
    EXPECT_TRUE(view_.pages[1].contains("manage-quorvane-credits"));
    // Going to the credits tab replaces the purchase; no command was sent on either path.
    EXPECT_TRUE(purchases_.empty());
}

TEST_F(StoreTest, ABoughtBotGoesToTheGroupChosenAndTheResultIsShownOverTheWindow) {
    open();
    addGroup(7002, "Book Club");
    addGroup(7001, "Hikers");
    controller_.tabSelected(3);
    controller_.tabSelected(3);
    // The tab was chosen twice before any reply came, and the second time must not ask again.
    ASSERT_EQ(webApi_.calls().size(), 1U);
    const auto& fields = webApi_.calls()[0].fields;
    EXPECT_EQ(webApi_.calls()[0].action, "quorvane.product.list");
    ASSERT_EQ(fields.size(), 2U);
    EXPECT_EQ(fields[0], std::make_pair(QString("user_id"), QString("1000")));
    EXPECT_EQ(fields[1], std::make_pair(QString("product_type_id"), QString("5")));
    productListArrives(kBots);
    EXPECT_EQ(view_.reloads[StorePane::Bots], 1);
    ASSERT_EQ(controller_.products(StorePane::Bots).size(), 2U);

    view_.rows[StorePane::Bots] = 0;
    controller_.botSelected(0);
    EXPECT_EQ(view_.detail[StorePane::Bots]->name(), "Quiz bot");
    // The heading is disabled and comes first. The groups follow by name, not by id: 7002 stands
    // before 7001.
    const std::vector<PopUpItem> expected = {
        {"Select a Group", false}, {"Book Club", true}, {"Hikers", true}};
    EXPECT_EQ(view_.popUps[StorePane::Bots], expected);
    EXPECT_TRUE(view_.purchase[StorePane::Bots]);

    // The heading chosen: nothing happens.
    view_.selected[StorePane::Bots] = 0;
    controller_.onPurchaseBotButton();
    EXPECT_TRUE(alerts_.alerts().empty());

    view_.selected[StorePane::Bots] = 2;
    controller_.onPurchaseBotButton();
    // The button goes off with the press, so the same purchase cannot be started twice while the
    // question is open.
    EXPECT_FALSE(view_.purchase[StorePane::Bots]);
    EXPECT_EQ(lastAlert().informativeText, "Do you want to buy this item for 300 credits?");
    // The pop-up changes while the question is up: the group pressed for still counts.
    view_.selected[StorePane::Bots] = 1;
    ASSERT_TRUE(alerts_.answer(0));
    ASSERT_EQ(purchases_.size(), 1U);
    EXPECT_EQ(purchases_[0].productId, 51);
    // 7001 is "Hikers", item 2 at the time of the press, although item 1 is chosen by now.
    EXPECT_EQ(purchases_[0].targetId, 7001);
    // The progress sheet opens once the purchase is confirmed, and its end is checked after the
    // answer.
    EXPECT_EQ(view_.sheet.begun, 1);
    EXPECT_EQ(view_.sheet.on, view_.window());

    answerPurchase(true);
    EXPECT_EQ(view_.sheet.ended, 1);
    EXPECT_EQ(lastAlert().message, "Success");
    EXPECT_EQ(lastAlert().informativeText, "Your purchase was successful.");
    EXPECT_EQ(lastAlert().sheetWindow, view_.window());
    // The bot's groups are listed again a little later.
    ASSERT_EQ(later_.size(), 1U);
    later_[0]();
    EXPECT_TRUE(view_.purchase[StorePane::Bots]);
}

TEST_F(StoreTest, ARefusedOrUnsentPurchaseIsReportedAsAnError) {
    open();
    addGroup(7001, "Hikers");
    controller_.tabSelected(1);
    priceArrives(100);
    controller_.onPurchasePremiumGroupButton();
    ASSERT_TRUE(alerts_.answer(0));
    answerPurchase(false);
    EXPECT_EQ(lastAlert().message, "Error");
    EXPECT_EQ(lastAlert().informativeText, "Could not complete purchase.");
    // A refused purchase must close the sheet as well, or the window would stay blocked behind it.
    EXPECT_EQ(view_.sheet.begun, view_.sheet.ended);

    // Without the command the purchase cannot be sent, so no completion will ever come and the
    // controller has to report the failure itself.
    api::VX_UnregisterFunction(api::kProductPurchaseCommand);
    controller_.onPurchasePremiumGroupButton();
    // Answers go to the oldest open alert. The first purchase's error is still waiting, so it
    // takes this answer and the new question takes the next.
    ASSERT_TRUE(alerts_.answer(0)); // the result alert
    ASSERT_TRUE(alerts_.answer(0)); // the question: Buy
    EXPECT_EQ(lastAlert().informativeText, "Could not complete purchase.");
    // Two begun and two ended: the sheet was opened for the unsent purchase too, and closed again.
    EXPECT_EQ(view_.sheet.begun, 2);
    EXPECT_EQ(view_.sheet.ended, 2);
}

TEST_F(StoreTest, AProductListThatCannotBeHadIsReported) {
    // In turn: a failed request, an HTTP error, JSON that is no array, the service's own error
    // record, whose message is shown as it is, and text that does not parse.
    const struct {
        ui::WebApiReply reply;
        QString text;
    } cases[] = {
        {{false, 0, {}}, "Failed to retrieve product list."},
        {{true, 500, "oops"}, "Failed to retrieve product list."},
        {{true, 200, R"({"productId": 1})"}, "Failed to retrieve product list."},
        {{true, 200, R"([{"name": "error", "value": {"code": 5, "message": "Try later"}}])"},
         "Try later"},
        // No JSON at all: the parser's own description.
        {{true, 200, "[{"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case has its own client, alerts, controller and view, so the single alert counted
        // below belongs to that case. The own contact still comes from the fixture.
        qvtest::FakeWebApiClient api;
        ui::RecordingAlertPresenter alerts;
        StoreWindowController store(alerts, api);
        FakeStoreView view;
        store.windowDidLoad(view);
        store.tabSelected(3);
        ASSERT_TRUE(api.reply(c.reply));
        ASSERT_EQ(alerts.alerts().size(), 1U);
        EXPECT_EQ(alerts.alerts()[0].message, "Error");
        // The parser's wording is not fixed here, only that there is some.
        if (c.text.isEmpty()) {
            EXPECT_FALSE(alerts.alerts()[0].informativeText.isEmpty());
        } else {
            EXPECT_EQ(alerts.alerts()[0].informativeText, c.text);
        }
        // A pane that was never reloaded has no entry, and the map's [] gives 0 for it.
        EXPECT_EQ(view.reloads[StorePane::Bots], 0);
    }
}

TEST_F(StoreTest, AFailedReloadKeepsThePacksShown) {
    open();
    controller_.tabSelected(4);
    productListArrives(kPacks);
    view_.rows[StorePane::MessagePacks] = 0;
    controller_.messagePackSelected(0);
    controller_.onPurchaseMessagePackButton();
    ASSERT_TRUE(alerts_.answer(0));
    answerPurchase(true);
    // The successful purchase asked for the list again; the first call came from choosing the tab.
    ASSERT_EQ(webApi_.calls().size(), 2U);
    ASSERT_TRUE(webApi_.reply({false, 0, {}}));
    EXPECT_EQ(controller_.products(StorePane::MessagePacks).size(), 1U);
    // Still the one reload from the first list: the failed reply leaves both the products and the
    // table alone.
    EXPECT_EQ(view_.reloads[StorePane::MessagePacks], 1);
}

// ---- premium groups ---------------------------------------------------------------------

TEST_F(StoreTest, ThePremiumButtonWaitsForThePriceAndTheGroups) {
    open();
    controller_.tabSelected(1);
    controller_.tabSelected(1);
    // Choosing the tab again while the price is still on its way must not ask for it twice.
    ASSERT_EQ(infoCalls_.size(), 1U);
    EXPECT_EQ(infoCalls_[0].productId, 1);
    // No group: one disabled item.
    const std::vector<PopUpItem> none = {{"You do not have any eligible groups", false}};
    EXPECT_EQ(view_.popUps[StorePane::PremiumGroups], none);
    EXPECT_FALSE(view_.purchase[StorePane::PremiumGroups]);

    // A group arrives: the pop-up fills without another price request, the button still waits.
    addGroup(7001, "Hikers");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(infoCalls_.size(), 1U);
    // One item and not two: the group replaces the "no eligible groups" line, and this pane has no
    // heading. Item 0 is therefore a real group, unlike in the bots pane.
    EXPECT_EQ(view_.popUps[StorePane::PremiumGroups].size(), 1U);
    EXPECT_TRUE(view_.popUps[StorePane::PremiumGroups][0].enabled);
    EXPECT_FALSE(view_.purchase[StorePane::PremiumGroups]);
    // Pressing the button before the price is known does nothing, even with an eligible group
    // chosen.
    controller_.onPurchasePremiumGroupButton();
    EXPECT_TRUE(alerts_.alerts().empty());

    priceArrives(2500);
    EXPECT_EQ(view_.header,
              "A Premium Group costs 2500 Quorvane Credits for a 12 month subscription.");
    EXPECT_TRUE(view_.purchase[StorePane::PremiumGroups]);
}

TEST_F(StoreTest, AReplyWithoutAPriceIsAnError) {
    open();
    controller_.tabSelected(1);
    // A result without an entry for product 1 must be reported, not taken as a price of 0.
    infoCalls_[0].completion(api::ProductInfoResult{});
    EXPECT_EQ(lastAlert().informativeText, "Failed to retrieve product details.");
    EXPECT_TRUE(view_.header.isEmpty());
    EXPECT_FALSE(controller_.premiumPriceKnown());
}

TEST_F(StoreTest, APremiumGroupIsBoughtForTheGroupChosenOnlyWhileItIsKnown) {
    open();
    addGroup(7001, "Hikers");
    addGroup(7002, "Book Club");
    controller_.tabSelected(1);
    // Exactly the starting balance, so the credit check lets it through.
    priceArrives(500);
    view_.selected[StorePane::PremiumGroups] = 1; // "Hikers" (sorted after "Book Club")
    controller_.onPurchasePremiumGroupButton();
    EXPECT_EQ(lastAlert().informativeText, "Do you want to buy a premium group for 500 credits?");
    // The list is rebuilt while the question is up.
    addGroup(7000, "Art");
    // The new list reads "Art", "Book Club", "Hikers", so item 1 is another group now and the
    // fake's choice is back at 0. The purchase must still go to 7001, the group at the time of the
    // press.
    api::VX_EmitEvent("groups.changed", nullptr);
    ASSERT_TRUE(alerts_.answer(0));
    ASSERT_EQ(purchases_.size(), 1U);
    EXPECT_EQ(purchases_[0].productId, 1);
    EXPECT_EQ(purchases_[0].targetId, 7001);
    answerPurchase(true);
    // Puts away the success alert, so that the next answer reaches the new question.
    ASSERT_TRUE(alerts_.answer(0));

    // The user leaves the group before answering: nothing is bought.
    view_.selected[StorePane::PremiumGroups] = 2; // "Hikers"
    controller_.onPurchasePremiumGroupButton();
    api::VX_DeleteGroup(7001);
    ASSERT_TRUE(alerts_.answer(0));
    // "Buy" was answered, but 7001 no longer exists: the count stays at the earlier purchase and
    // the user gets the error.
    EXPECT_EQ(purchases_.size(), 1U);
    EXPECT_EQ(lastAlert().informativeText, "Could not complete purchase.");
}

TEST_F(StoreTest, EligibleGroupsFollowTheFilters) {
    // The contact list (the group with id 0) is no group to buy for.
    addContact(5, "Anna");
    addGroup(7003, "Premium B", 1);
    addGroup(7001, "Free A");
    // Groups with the attribute at 1 and at 3 both count as premium, and those with 0 as free, as
    // the filters below show.
    addGroup(7002, "Premium A", 3);
    Q::Group* owned = api::VX_GetGroup(7001, false);
    std::uint32_t owner = 33;
    // Makes the own contact the owner of 7001 alone, for the ownership filter further down.
    api::VX_SetGroupMember(owned, me, &owner);
    api::VX_ReleaseGroup(owned);

    // Takes the ids in the filter's order, so the comparisons below check the sorting as well as
    // the choice of groups.
    auto ids = [](const store::FilterableGroupList& filter) {
        std::vector<long long> out;
        for (const auto& row : filter.groups()) {
            out.push_back(api::VX_GetGroupId(row->pGroup()));
        }
        return out;
    };
    store::FilterableGroupList filter;
    // By name: "Free A", "Premium A", "Premium B". The contact list, id 0, is missing even with no
    // filter set.
    EXPECT_EQ(ids(filter), (std::vector<long long>{7001, 7002, 7003}));
    filter.hideFreeGroups = true;
    EXPECT_EQ(ids(filter), (std::vector<long long>{7002, 7003}));
    // hideFreeGroups is still set here. With both set, hiding premium groups wins and the free
    // group is left, rather than nothing.
    filter.hidePremiumGroups = true;
    EXPECT_EQ(ids(filter), (std::vector<long long>{7001}));
    // Starts over, since the flags set above would otherwise still apply.
    filter = {};
    filter.hideGroupsNotOwnedByMe = true;
    EXPECT_EQ(ids(filter), (std::vector<long long>{7001}));

    // A free bot only goes into premium groups; a paid one into any.
    open();
    controller_.tabSelected(3);
    productListArrives(kBots);
    controller_.botSelected(1);
    // The heading and the two premium groups; for the paid bot below, the free group makes it
    // four.
    EXPECT_EQ(view_.popUps[StorePane::Bots].size(), 3U);
    EXPECT_EQ(view_.popUps[StorePane::Bots][1].title, "Premium A");
    controller_.botSelected(0);
    EXPECT_EQ(view_.popUps[StorePane::Bots].size(), 4U);
    // A row of -1 means none is selected, and the detail shown before is cleared with a null
    // product.
    controller_.botSelected(-1);
    EXPECT_EQ(view_.detail[StorePane::Bots], nullptr);
}

// ---- message packs ------------------------------------------------------------------------

TEST_F(StoreTest, RecipientsAreTheUserThenTheContactsInListOrder) {
    addContact(7, "zoe");
    addContact(5, "Anna");
    addContact(9, "");
    open();
    controller_.tabSelected(4);
    ASSERT_EQ(webApi_.calls().size(), 1U);
    const auto& fields = webApi_.calls()[0].fields;
    ASSERT_EQ(fields.size(), 2U);
    // The product type comes first here and the user second, the other way round from the bots'
    // request.
    EXPECT_EQ(fields[0], std::make_pair(QString("product_type_id"), QString("6")));
    EXPECT_EQ(fields[1], std::make_pair(QString("user_id"), QString("1000")));

    // The contacts come by nickname, the nameless one first, not by id or by the order they were
    // added. "Buy for Me" carries 0 rather than the own id, which is filled in at the purchase.
    const std::vector<PopUpItem> expected = {{"Buy for Me", true, false, 0},
                                             {"", true, true, 0},
                                             {"(9) ", true, false, 9},
                                             {"(5) Anna", true, false, 5},
                                             {"(7) zoe", true, false, 7}};
    EXPECT_EQ(view_.popUps[StorePane::MessagePacks], expected);
}

TEST_F(StoreTest, APackForAContactIsAnnouncedAndReloadsTheList) {
    addContact(5, "Anna");
    int announced = 0;
    // The subscription lasts as long as `heard`, so it has to stay in scope although nothing reads
    // it.
    const auto heard = api::ScopedSubscription::Event(store::kMessagePackPurchasedNotification,
                                                      [&announced] { ++announced; });
    open();
    controller_.tabSelected(4);
    productListArrives(kPacks);
    view_.rows[StorePane::MessagePacks] = 0;
    controller_.messagePackSelected(0);
    EXPECT_EQ(view_.detail[StorePane::MessagePacks]->name(), "Party pack");
    EXPECT_TRUE(view_.purchase[StorePane::MessagePacks]);

    // Cancel: nothing is bought and the button waits for another row.
    view_.selected[StorePane::MessagePacks] = 2;
    controller_.onPurchaseMessagePackButton();
    EXPECT_FALSE(view_.purchase[StorePane::MessagePacks]);
    ASSERT_TRUE(alerts_.answer(1));
    EXPECT_TRUE(purchases_.empty());
    EXPECT_FALSE(view_.purchase[StorePane::MessagePacks]);

    // A failed purchase announces nothing and reloads nothing.
    controller_.messagePackSelected(0);
    // Choosing the row again turned the button on but did not refill the recipients, so item 2 is
    // still chosen and the pack goes to contact 5.
    controller_.onPurchaseMessagePackButton();
    ASSERT_TRUE(alerts_.answer(0));
    ASSERT_EQ(purchases_.size(), 1U);
    EXPECT_EQ(purchases_[0].productId, 61);
    EXPECT_EQ(purchases_[0].targetId, 5);
    EXPECT_TRUE(controller_.watchingContacts());
    answerPurchase(false);
    EXPECT_EQ(announced, 0);
    // Still only the request made when the tab was chosen.
    EXPECT_EQ(webApi_.calls().size(), 1U);
    // Puts away the error, which would otherwise take the answer meant for the next question.
    ASSERT_TRUE(alerts_.answer(0));

    // For the user: the own id; a success announces and loads the list afresh.
    controller_.messagePackSelected(0);
    view_.selected[StorePane::MessagePacks] = 0;
    controller_.onPurchaseMessagePackButton();
    ASSERT_TRUE(alerts_.answer(0));
    // The item's 0 has been replaced by the own contact's id.
    EXPECT_EQ(purchases_.back().targetId, 1000);
    answerPurchase(true);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(webApi_.calls().size(), 2U);
    EXPECT_EQ(lastAlert().message, "Success");

    // The contact list's next change rebuilds the recipients once.
    Q::Group* list = api::VX_GetGroup(0, false);
    EXPECT_FALSE(controller_.watchingContacts());
    api::VX_ReleaseGroup(list);
}

TEST_F(StoreTest, WithoutAnOwnContactTheListsAndPurchasesReportErrors) {
    // Without an own contact there is no user id for the requests, so both tabs fail before the
    // web client is called, each with its own alert.
    me = nullptr;
    open();
    controller_.tabSelected(3);
    controller_.tabSelected(4);
    EXPECT_TRUE(webApi_.calls().empty());
    ASSERT_EQ(alerts_.alerts().size(), 2U);
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "Failed to retrieve product list.");

    // Signed in later, the tabs load when chosen again.
    me = makeContact(1000);
    controller_.tabSelected(4);
    // A failed attempt does not count as loaded, so choosing the tab again sends the request.
    EXPECT_EQ(webApi_.calls().size(), 1U);
    productListArrives(kPacks);
    view_.rows[StorePane::MessagePacks] = 0;
    controller_.messagePackSelected(0);
    view_.selected[StorePane::MessagePacks] = 0;
    controller_.onPurchaseMessagePackButton();
    // The own contact goes away between the press and the answer, so the purchase has to look it
    // up again when "Buy" comes.
    me = nullptr;
    // Three alerts are waiting: the two list errors take the first two answers, and the question
    // takes the third.
    ASSERT_TRUE(alerts_.answer(0));
    ASSERT_TRUE(alerts_.answer(0));
    ASSERT_TRUE(alerts_.answer(0));
    EXPECT_TRUE(purchases_.empty());
    EXPECT_EQ(lastAlert().informativeText, "Could not complete purchase.");
}

// ---- the credits page -------------------------------------------------------------------

// The credits page is loaded again when its tab comes back after the balance changed out of
// its sight; in sight, or unchanged, it is left as it is.
TEST_F(StoreTest, TheCreditsPageFollowsABalanceChangedOutOfSight) {
    open();
    ASSERT_EQ(view_.pages.size(), 1U);
    controller_.tabSelected(4);
    controller_.tabSelected(0);
    // Leaving the tab and coming back with the balance still at 500 loads nothing.
    EXPECT_EQ(view_.pages.size(), 1U);
    controller_.tabSelected(1);
    api::VX_SetVariableInt("credits/balance", 380);
    // The balance fell from 500 to 380 behind another tab, but the reload waits until the credits
    // tab is in front again.
    EXPECT_EQ(view_.pages.size(), 1U);
    controller_.tabSelected(0);
    ASSERT_EQ(view_.pages.size(), 2U);
    EXPECT_EQ(view_.pages[1], view_.pages[0]);
    controller_.tabSelected(3);
    controller_.tabSelected(0);
    // The reload has used up that change, so another round trip adds no page.
    EXPECT_EQ(view_.pages.size(), 2U);
    // A change while the page is in front (credits bought on it) leaves the page alone.
    api::VX_SetVariableInt("credits/balance", 880);
    controller_.tabSelected(1);
    controller_.tabSelected(0);
    EXPECT_EQ(view_.pages.size(), 2U);
}

TEST_F(StoreTest, TheCreditsPageIndicatorAndItsFailures) {
    open();
    ASSERT_EQ(view_.pages.size(), 1U);
    EXPECT_TRUE(view_.pages[0].contains("autosigninredirect.php"));
    controller_.creditsPageLoadStarted();
    controller_.creditsPageLoadStarted();
    // Two starts but one call to the view: an indicator already showing is not shown again.
    EXPECT_EQ(view_.progress, std::vector<bool>({true}));
    // A cancelled load: no alert, the indicator as it was.
    controller_.creditsPageLoadFailed(-999, "cancelled");
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_TRUE(controller_.creditsProgressVisible());
    controller_.creditsPageLoadFailed(-2, "Host not found");
    EXPECT_EQ(lastAlert().informativeText, "Host not found");
    // The failure hides the indicator as well as raising the alert, unlike the cancelled load
    // before it.
    EXPECT_EQ(view_.progress, std::vector<bool>({true, false}));
    controller_.creditsPageLoadFinished();
    // The indicator is already hidden, so finishing does not tell the view a second time.
    EXPECT_EQ(view_.progress.size(), 2U);
}

} // namespace
