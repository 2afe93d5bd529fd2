/*
 * Drives a real StoreWindow through fakes for its web API and icon fetcher, then reads the
 * resulting widgets. The fixture hands both fakes to the window but keeps raw pointers to them, so
 * a test can answer a request or count icon fetches while the window lives. One test goes from tab
 * change to server reply, drawing and selection; the other fills a pop-up directly, without a
 * reply.
 */
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/store/ProductIcons.h"
#include "ui/quorvane/store/StoreWindow.h"
#include "ui/quorvane/store/StoreWindowController.h"
#include "ui/quorvane/store/StoreWindowWidget.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using store::StorePane;

// Records each request and holds its callback without running it, so an icon stays outstanding for
// the whole test and nothing touches the network.
class FakeFetcher final : public store::IconFetcher {
public:
    void fetch(const QUrl& url, Done done) override {
        urls.push_back(url);
        pending.push_back(std::move(done));
    }
    std::vector<QUrl> urls;
    std::vector<Done> pending;
};

class StoreWindowWidgetTest : public qvtest::ApiObjectsFixture {
protected:
    StoreWindowWidgetTest() {
        me = makeContact(1000);
        auto api = std::make_unique<qvtest::FakeWebApiClient>();
        auto fetcher = std::make_unique<FakeFetcher>();
        // Taken before the moves below, which leave both unique_ptrs empty.
        webApi_ = api.get();
        fetcher_ = fetcher.get();
        window_ = std::make_unique<store::StoreWindow>(alerts_, std::move(api), std::move(fetcher));
        window_->showWindow();
    }

    ui::RecordingAlertPresenter alerts_;
    qvtest::FakeWebApiClient* webApi_ = nullptr;
    FakeFetcher* fetcher_ = nullptr;
    // Declared last so that it is destroyed first, before alerts_, which was passed to it. webApi_
    // and fetcher_ point at objects handed over to it and must not be used once it is gone.
    std::unique_ptr<store::StoreWindow> window_;
};

TEST_F(StoreWindowWidgetTest, ServerTextsShowAsPlainTextAndIconsComeLater) {
    store::StoreWindowWidget& view = *window_->view();
    view.tabs().setCurrentIndex(2);
    // Showing the window and changing the tab must together have sent exactly one request; the
    // reply below answers it.
    ASSERT_EQ(webApi_->calls().size(), 1U);
    ASSERT_TRUE(webApi_->reply(
        {true, 200,
         R"([{"productId": 51, "name": "<b>Quiz</b> & more", "description": "<i>x</i>",
              "imageUrl": "http://127.0.0.1:9/51.png", "credits": 300}])"}));
    QListView& list = view.productList(StorePane::Bots);
    ASSERT_EQ(list.model()->rowCount(), 1);

    // Drawing the row asks for the icon and does not wait for it.
    (void)list.grab();
    EXPECT_EQ(fetcher_->urls.size(), 1U);

    // Selecting the row puts the product's name and description into the widgets searched below.
    list.setCurrentIndex(list.model()->index(0, 0));
    const auto labels = view.findChildren<QLabel*>();
    bool nameShown = false;
    for (const QLabel* label : labels) {
        // text() returns the string as it was set, so a match shows the markup was neither
        // stripped nor escaped. It would match under rich text too, which is why the format is
        // checked separately.
        if (label->text() == "<b>Quiz</b> & more") {
            nameShown = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(nameShown);
    const auto descriptions = view.findChildren<QPlainTextEdit*>();
    ASSERT_FALSE(descriptions.empty());
    bool descriptionShown = false;
    for (const QPlainTextEdit* edit : descriptions) {
        // The search covers the edits of the whole view, so one match among them is enough.
        descriptionShown = descriptionShown || edit->toPlainText() == "<i>x</i>";
    }
    EXPECT_TRUE(descriptionShown);

    // No group: the pop-up's one item cannot be chosen and the button stays off.
    QComboBox& groups = view.popUp(StorePane::Bots);
    ASSERT_EQ(groups.count(), 1);
    EXPECT_EQ(groups.itemText(0), "You do not have any eligible groups");
    // Only the item model exposes the enabled state of a single entry; the cast gives null for
    // another model type, hence the assertion before use.
    const auto* model = qobject_cast<QStandardItemModel*>(groups.model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(0)->isEnabled());
    EXPECT_FALSE(view.purchaseButton(StorePane::Bots).isEnabled());
}

TEST_F(StoreWindowWidgetTest, RecipientsHaveASeparatorAndTheirIdsAsData) {
    store::StoreWindowWidget& view = *window_->view();
    view.setPopUpItems(
        StorePane::MessagePacks,
        {{"Buy for Me", true, false, 0}, {"", true, true, 0}, {"(5) Anna & Co", true, false, 5}});
    QComboBox& box = view.popUp(StorePane::MessagePacks);
    // The separator takes up a row of its own, so the contact is at index 2, not 1.
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(2), "(5) Anna & Co");
    EXPECT_EQ(box.itemData(2).toLongLong(), 5);
    // Nothing was chosen here, so the first entry must be the selected one.
    EXPECT_EQ(view.popUpSelectedIndex(StorePane::MessagePacks), 0);
}

} // namespace
