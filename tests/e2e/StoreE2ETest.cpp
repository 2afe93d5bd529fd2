// The store in the program against the demo world: a premium group, a bot and a message pack
// for a contact are bought through the store window, each confirmed and reported over the
// window, and the balance follows the server's, on the credits page too; a pack bought for the
// user reaches the pack panel of a chat that is open, and every panel opened later.

#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/web/PageScript.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/contactdetails/ContactDetailWindow.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/TrayTile.h"
#include "ui/quorvane/store/StoreWindowController.h"
#include "ui/quorvane/store/StoreWindowWidget.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using store::StorePane;

constexpr long long kHikers = 7001;
constexpr long long kAlice = 2002;
constexpr long long kHana = 2009;
constexpr long long kKira = 2012;

class StoreE2ETest : public e2e::DemoProgramTest {
protected:
    StoreE2ETest() : DemoProgramTest("qv-store") {}
    ~StoreE2ETest() override { ui::ServiceHosts::setWebHostOverride(QString()); }

    store::StoreWindowWidget* openStore() {
        program_->shell().delegate().showStore();
        store::StoreWindowWidget* found = nullptr;
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* widget = dynamic_cast<store::StoreWindowWidget*>(window);
                    widget != nullptr && widget->isVisible()) {
                    found = widget;
                }
            }
            return found != nullptr;
        }));
        return found;
    }

    // Every secondary window, by the command that opens it.
    std::vector<std::pair<const char*, std::function<void()>>> openers() {
        shell::QuorvaneAppDelegate& delegate = program_->shell().delegate();
        return {
            {"store", [&delegate] { delegate.showStore(); }},
            {"settings", [&delegate] { delegate.preferences(); }},
            {"contact discovery", [&delegate] { delegate.contactDiscovery(); }},
            {"group discovery", [&delegate] { delegate.groupDiscovery(); }},
            {"join group", [&delegate] { delegate.joinGroup(); }},
            {"create group", [&delegate] { delegate.createGroup(); }},
            {"notifications", [&delegate] { delegate.showNotificationsWindow(); }},
            {"location", [&delegate] { delegate.showLocationWindow(); }},
            {"account", [&delegate] { delegate.showServiceEditControllerForPrimaryService(); }},
        };
    }
    // The window that the opener shows (new or brought back), once it is on screen.
    static QWidget* shownBy(const std::function<void()>& open) {
        QSet<QWidget*> before;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                before.insert(window);
            }
        }
        open();
        QWidget* shown = nullptr;
        qvtest::runEventsUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && !before.contains(window) &&
                    window->windowHandle() != nullptr) {
                    shown = window;
                }
            }
            return shown != nullptr;
        });
        return shown;
    }
    // Makes the window the one in front and presses the key in it, where its focus is.
    static void press(QWidget& window, const QKeySequence& key) {
        QApplication::setActiveWindow(&window);
        qvtest::runEventsUntil([&] { return QApplication::activeWindow() == &window; });
        QWidget* const target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
        QTest::keySequence(target, key);
    }

    static QMessageBox* alert() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window);
                box != nullptr && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    // Waits for the alert of that title, checks that the store stays on screen behind it and
    // answers it with the button of that title; its informative text.
    static QString answerAlert(store::StoreWindowWidget& store, const QString& title,
                               const QString& button) {
        QMessageBox* box = nullptr;
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            box = alert();
            return box != nullptr && box->text() == title;
        })) << title.toStdString()
            << " never came; " << (box != nullptr ? box->text().toStdString() : "none");
        if (box == nullptr || box->text() != title) {
            return {};
        }
        EXPECT_TRUE(store.isVisible());
        const QString text = box->informativeText();
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
            }
        }
        EXPECT_TRUE(qvtest::runEventsUntil([&] { return alert() != box || !box->isVisible(); }));
        return text;
    }

    ui::RecordingAlertPresenter alerts_;

    static bool balanceIs(std::int64_t credits) {
        return qvtest::runEventsUntil(
            [&] { return api::VX_GetVariableInt64("credits/balance") == credits; });
    }

    std::string purchases() {
        const std::string state = server_.command("WEBSTATE");
        const std::size_t at = state.find("purchases=");
        return state.substr(at + 10, state.find(' ', at) - at - 10);
    }

    // The balance that the credits page shows; empty before it has loaded.
    static std::string creditsPageBalance(store::StoreWindowWidget& store) {
        return qvtest::pageScript(*store.creditsView().page(),
                                  QStringLiteral("(function(){var b=document.querySelector("
                                                 "'.balance b');return b?b.textContent:'';})()"))
            .toString()
            .toStdString();
    }

    static void selectRow(store::StoreWindowWidget& store, StorePane pane, int row) {
        QListView& list = store.productList(pane);
        list.setCurrentIndex(list.model()->index(row, 0));
    }
};

TEST_F(StoreE2ETest, APremiumGroupABotAndAPackForAContactAreBoughtWithTheBalanceFollowing) {
    ASSERT_TRUE(server_.started());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    ASSERT_TRUE(balanceIs(5000));
    int packsAnnounced = 0;
    const auto heard = api::ScopedSubscription::Event(store::kMessagePackPurchasedNotification,
                                                      [&] { ++packsAnnounced; });
    store::StoreWindowWidget* store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return creditsPageBalance(*store) == "5000"; }))
        << creditsPageBalance(*store);

    // A premium group for "Hikers", once its price came.
    store->tabs().setCurrentIndex(1);
    QPushButton& premium = store->purchaseButton(StorePane::PremiumGroups);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return premium.isEnabled(); }));
    EXPECT_EQ(store->premiumHeader().text(),
              "A Premium Group costs 500 Quorvane Credits for a 12 month subscription.");
    QComboBox& groups = store->popUp(StorePane::PremiumGroups);
    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(groups.itemText(0), "Book Club");
    groups.setCurrentIndex(1);
    premium.click();
    EXPECT_EQ(answerAlert(*store, "Confirm Your Purchase", "Buy"),
              "Do you want to buy a premium group for 500 credits?");
    EXPECT_EQ(answerAlert(*store, "Success", "OK"), "Your purchase was successful.");
    EXPECT_TRUE(balanceIs(4500));
    EXPECT_EQ(purchases(), "2000:1:" + std::to_string(kHikers));
    // The credits page, shown again, has the balance after the purchase.
    store->tabs().setCurrentIndex(store::StoreWindowController::kCreditsTab);
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return creditsPageBalance(*store) == "4500"; }))
        << creditsPageBalance(*store);

    // A bot for "Hikers": a paid bot may go into any group.
    store->tabs().setCurrentIndex(2);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return store->productList(StorePane::Bots).model()->rowCount() == 3; }));
    selectRow(*store, StorePane::Bots, 0);
    QComboBox& botGroups = store->popUp(StorePane::Bots);
    ASSERT_EQ(botGroups.count(), 3);
    EXPECT_EQ(botGroups.itemText(0), "Select a Group");
    botGroups.setCurrentIndex(2);
    store->purchaseButton(StorePane::Bots).click();
    EXPECT_EQ(answerAlert(*store, "Confirm Your Purchase", "Buy"),
              "Do you want to buy this item for 300 credits?");
    EXPECT_EQ(answerAlert(*store, "Success", "OK"), "Your purchase was successful.");
    EXPECT_TRUE(balanceIs(4200));
    EXPECT_EQ(purchases(), "2000:1:7001,2000:51:7001");

    // A message pack for Alice.
    store->tabs().setCurrentIndex(3);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return store->productList(StorePane::MessagePacks).model()->rowCount() > 0; }));
    selectRow(*store, StorePane::MessagePacks, 0);
    QComboBox& recipients = store->popUp(StorePane::MessagePacks);
    EXPECT_EQ(recipients.itemText(0), "Buy for Me");
    const int alice = recipients.findData(QVariant::fromValue<qlonglong>(kAlice));
    ASSERT_GT(alice, 1);
    EXPECT_EQ(recipients.itemText(alice), "(2002) Alice Moreau");
    recipients.setCurrentIndex(alice);
    store->purchaseButton(StorePane::MessagePacks).click();
    EXPECT_EQ(answerAlert(*store, "Confirm Your Purchase", "Buy"),
              "Do you want to buy this item for 120 credits?");
    EXPECT_EQ(answerAlert(*store, "Success", "OK"), "Your purchase was successful.");
    EXPECT_TRUE(balanceIs(4080));
    EXPECT_EQ(purchases(), "2000:1:7001,2000:51:7001,2000:61:2002");
    EXPECT_EQ(packsAnnounced, 1);

    // Dearer than what is left: the credits tab is offered.
    const int rows = store->productList(StorePane::MessagePacks).model()->rowCount();
    selectRow(*store, StorePane::MessagePacks, rows - 1);
    store->purchaseButton(StorePane::MessagePacks).click();
    EXPECT_EQ(answerAlert(*store, "Insufficient Credits", "Purchase Credits"),
              "You do not have enough Credits to make this purchase.\n\n"
              "Your Credit balance is: 4080");
    EXPECT_EQ(store->tabs().currentIndex(), store::StoreWindowController::kCreditsTab);
}

// Closed with its title bar's close button, a window comes back at the next request: the
// store, and every other window that the application delegate makes once and drops on close.
TEST_F(StoreE2ETest, WindowsClosedByTheUserOpenAgain) {
    ASSERT_TRUE(server_.started());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    // The window that a request showed: visible now, and not before it.
    const auto shownWindow = [](const QSet<QWidget*>& before) -> QWidget* {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !before.contains(window) &&
                window->windowHandle() != nullptr) {
                return window;
            }
        }
        return nullptr;
    };
    const auto visibleWindows = [] {
        QSet<QWidget*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                shown.insert(window);
            }
        }
        return shown;
    };
    for (const auto& [name, open] : openers()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const QSet<QWidget*> before = visibleWindows();
            open();
            QWidget* window = nullptr;
            ASSERT_TRUE(qvtest::runEventsUntil([&] {
                window = shownWindow(before);
                return window != nullptr;
            }));
            // The title bar's close button: the close reaches the window system's window.
            window->windowHandle()->close();
            ASSERT_TRUE(qvtest::runEventsUntil([&] { return !window->isVisible(); }));
            // The registry hears of the close on the next turn of the loop.
            qvtest::runEventsUntil([] { return false; }, 100);
        }
    }
}

// The desktop's window keys: Escape and Ctrl+W close every secondary window (a group's page
// and a contact's details among them), the main window keeps Escape for its search, Ctrl+Q
// quits from any window, and the tray menu offers Show and Quit beside Status.
TEST_F(StoreE2ETest, TheWindowKeysCloseEverySecondaryWindowAndTheTrayShowsAndQuits) {
    ASSERT_TRUE(server_.started());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    shell::ShellHost& host = program_->shell().host();
    int quits = 0;
    host.setQuit([&quits] { ++quits; });
    // A desktop with a tray: Ctrl+W on the main window puts it there without a question.
    host.setTrayAvailable([] { return true; });
    profile::ContactDetailWindowOpener details(alerts_);
    auto windows = openers();
    windows.emplace_back("group page", [this] {
        Q::Group* const hikers = api::VX_GetGroup(kHikers, false);
        program_->shell().delegate().showGroupPropertiesForGroup(hikers);
        api::VX_ReleaseGroup(hikers);
    });
    windows.emplace_back("contact details", [&details] {
        details.showContactDetails(VexilonClient::Instance()->GetContact(kAlice, false));
    });
    const QKeySequence keys[] = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const auto& [name, open] : windows) {
        for (const QKeySequence& key : keys) {
            // The account window keeps Escape from closing it (its sign-in page): only Ctrl+W.
            if (std::string(name) == "account" && key == keys[0]) {
                continue;
            }
            SCOPED_TRACE(std::string(name) + " " + key.toString().toStdString());
            QWidget* const window = shownBy(open);
            ASSERT_NE(window, nullptr);
            press(*window, key);
            EXPECT_TRUE(qvtest::runEventsUntil([&] { return !window->isVisible(); }));
            // The registry hears of the close on the next turn of the loop.
            qvtest::runEventsUntil([] { return false; }, 100);
        }
    }

    // Ctrl+Q from a secondary window quits, through the delegate's orderly quit.
    QWidget* const store = shownBy([this] { program_->shell().delegate().showStore(); });
    ASSERT_NE(store, nullptr);
    press(*store, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return quits == 1; }));
    store->close();

    // The main window keeps Escape; Ctrl+W puts it away and the tray's Show brings it back.
    QWidget* const main = host.mainWindow();
    ASSERT_NE(main, nullptr);
    press(*main, QKeySequence(Qt::Key_Escape));
    qvtest::runEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(main->isVisible());
    press(*main, QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return !main->isVisible(); }));
    ASSERT_NE(host.trayTile(), nullptr);
    QStringList titles;
    for (QAction* action : host.trayTile()->menu()->actions()) {
        if (!action->isSeparator()) {
            titles.push_back(action->text());
        }
    }
    ASSERT_EQ(titles, QStringList({"Status", "Show Quorvane", "Quit Quorvane"}));
    const QList<QAction*> items = host.trayTile()->menu()->actions();
    const auto item = [&](const QString& title) {
        return *std::find_if(items.begin(), items.end(),
                             [&](QAction* action) { return action->text() == title; });
    };
    item(QStringLiteral("Show Quorvane"))->trigger();
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return main->isVisible(); }));
    item(QStringLiteral("Quit Quorvane"))->trigger();
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return quits == 2; }));
}

// Without a reachable web host, the credits page says so in words, not in the web engine's
// error name.
TEST_F(StoreE2ETest, ACreditsPageThatCannotLoadIsToldInWords) {
    ASSERT_TRUE(server_.started());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    store::StoreWindowWidget* store = openStore();
    ASSERT_NE(store, nullptr);
    // A port the web engine refuses to dial: its error name never reaches the user.
    store->loadCreditsPage(QStringLiteral("http://127.0.0.1:1/credits"));
    EXPECT_EQ(answerAlert(*store, "Error", "OK"),
              "The page could not be loaded. Check your network connection and try again.");
}

// A pack bought for the user appears in the pack panel of a chat that is open at the time.
TEST_F(StoreE2ETest, APackBoughtForTheUserAppearsInTheOpenChatsPackPanel) {
    ASSERT_TRUE(server_.started());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    ASSERT_TRUE(balanceIs(5000));

    // The panel's tiles by name, "Get More" first.
    const auto packNames = [](media::MessagePackTrayWidget& panel) {
        QStringList names;
        for (const auto* tile : panel.tiles()) {
            names.push_back(tile->nameText());
        }
        return names.join(QStringLiteral(", ")).toStdString();
    };
    Q::Contact* const alice = VexilonClient::Instance()->GetContact(kAlice, false);
    ASSERT_NE(alice, nullptr);
    chat::ChatWindows::OpenContactChat(chat::ChatWindows::Instance(), alice);
    chat::ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(alice);
    ASSERT_NE(chat, nullptr);
    media::MessagePackTrayWidget& panel =
        static_cast<chat::ChatWindowWidget&>(chat->view()).packPanel();
    chat->toggleMessagePacks();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return panel.tiles().size() == 3; }));
    EXPECT_EQ(packNames(panel), "Get More, Greetings, Celebrations");

    store::StoreWindowWidget* store = openStore();
    ASSERT_NE(store, nullptr);
    store->tabs().setCurrentIndex(3);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return store->productList(StorePane::MessagePacks).model()->rowCount() > 0; }));
    selectRow(*store, StorePane::MessagePacks, 0);
    EXPECT_EQ(store->popUp(StorePane::MessagePacks).currentIndex(), 0); // "Buy for Me"
    store->purchaseButton(StorePane::MessagePacks).click();
    EXPECT_EQ(answerAlert(*store, "Confirm Your Purchase", "Buy"),
              "Do you want to buy this item for 120 credits?");
    EXPECT_EQ(answerAlert(*store, "Success", "OK"), "Your purchase was successful.");
    EXPECT_EQ(purchases(), "2000:61:2000");

    EXPECT_TRUE(qvtest::runEventsUntil([&] { return panel.tiles().size() == 4; }))
        << packNames(panel);
    EXPECT_EQ(packNames(panel), "Get More, Greetings, Celebrations, Party Pack");
}

// With no pack panel open at the time, a pack bought for the user still appears in the panels
// opened afterwards, in a chat that was open (its panel not yet shown) and in a new one: they
// would otherwise read the list cached before the purchase.
TEST_F(StoreE2ETest, APackBoughtForTheUserAppearsInThePanelsOpenedLater) {
    ASSERT_TRUE(server_.started());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    ASSERT_TRUE(balanceIs(5000));
    const auto packNames = [](media::MessagePackTrayWidget& panel) {
        QStringList names;
        for (const auto* tile : panel.tiles()) {
            names.push_back(tile->nameText());
        }
        return names.join(QStringLiteral(", ")).toStdString();
    };
    const auto openChat = [](long long id) -> chat::ChatWindowController* {
        Q::Contact* const contact = VexilonClient::Instance()->GetContact(id, false);
        if (contact == nullptr) {
            return nullptr;
        }
        chat::ChatWindows::OpenContactChat(chat::ChatWindows::Instance(), contact);
        return chat::ChatWindows::Instance()->FindChat(contact);
    };
    const auto panelOf = [](chat::ChatWindowController& chat) -> media::MessagePackTrayWidget& {
        return static_cast<chat::ChatWindowWidget&>(chat.view()).packPanel();
    };

    // Alice's panel fills the cache with the two packs owned; her chat is closed again.
    chat::ChatWindowController* const first = openChat(kAlice);
    ASSERT_NE(first, nullptr);
    first->toggleMessagePacks();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return panelOf(*first).tiles().size() == 3; }));
    static_cast<chat::ChatWindowWidget&>(first->view()).close();
    Q::Contact* const alice = VexilonClient::Instance()->GetContact(kAlice, false);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return chat::ChatWindows::Instance()->FindChat(alice) == nullptr; }));
    chat::ChatWindowController* const oldChat = openChat(kKira);
    ASSERT_NE(oldChat, nullptr);

    store::StoreWindowWidget* store = openStore();
    ASSERT_NE(store, nullptr);
    store->tabs().setCurrentIndex(3);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return store->productList(StorePane::MessagePacks).model()->rowCount() > 0; }));
    selectRow(*store, StorePane::MessagePacks, 0);
    store->purchaseButton(StorePane::MessagePacks).click();
    EXPECT_EQ(answerAlert(*store, "Confirm Your Purchase", "Buy"),
              "Do you want to buy this item for 120 credits?");
    EXPECT_EQ(answerAlert(*store, "Success", "OK"), "Your purchase was successful.");
    EXPECT_EQ(purchases(), "2000:61:2000");

    chat::ChatWindowController* const newChat = openChat(kHana);
    ASSERT_NE(newChat, nullptr);
    for (chat::ChatWindowController* const later : {oldChat, newChat}) {
        media::MessagePackTrayWidget& panel = panelOf(*later);
        later->toggleMessagePacks();
        EXPECT_TRUE(qvtest::runEventsUntil([&] { return panel.tiles().size() == 4; }))
            << packNames(panel);
        EXPECT_EQ(packNames(panel), "Get More, Greetings, Celebrations, Party Pack");
    }
}

} // namespace
