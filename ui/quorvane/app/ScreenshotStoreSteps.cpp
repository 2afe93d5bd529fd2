// The screenshot run's store pictures: the credits page signed in, premium groups with a
// purchase's question and result, the bots and message packs with their details, a bot list
// before a choice and the alert of a pack dearer than the user's credits.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include "ui/quorvane/store/StoreWindowWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

store::StoreWindowWidget* storeWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<store::StoreWindowWidget*>(window);
            found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// A visible message box counts whichever window it belongs to, so a step that needs the previous
// alert gone has to wait for null first.
QMessageBox* storeAlert() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Gives 0 without a store window as well as for an empty list, so a condition of more than 0 rows
// covers both and its action may use the window.
int rows(store::StorePane pane) {
    store::StoreWindowWidget* const store = storeWindow();
    return store != nullptr ? store->productList(pane).model()->rowCount() : 0;
}

// Needs a visible store window, as nothing is tested here. Rows count from 0, and the choice is
// made through the view's current index, with no click sent.
void selectRow(store::StorePane pane, int row) {
    QListView& list = storeWindow()->productList(pane);
    list.setCurrentIndex(list.model()->index(row, 0));
}

} // namespace

// Moves through the store by tab index: 1 for premium groups, 2 for bots, 3 for message packs, so
// another tab order needs these numbers changed. The credits picture is taken before a tab is set
// here and shows the page the store opens on.
void ScreenshotDriver::addStoreSteps() {
    using store::StorePane;
    step(
        "store", [] { return true; }, [this] { shell_.delegate().showStore(); });
    step(
        "store-credits", [this] { return storeWindow() != nullptr && settle(3000); },
        [this] { save(storeWindow(), "store-credits"); });
    step(
        "store-premium", [] { return true; }, [] { storeWindow()->tabs().setCurrentIndex(1); });
    step(
        "store-premium-shown",
        [this] {
            store::StoreWindowWidget* const store = storeWindow();
            // settle() is asked only once the button is enabled, because && stops at the first
            // false.
            return store->purchaseButton(StorePane::PremiumGroups).isEnabled() && settle(300);
        },
        [this] {
            store::StoreWindowWidget* const store = storeWindow();
            save(store, "store-premium-groups");
            store->purchaseButton(StorePane::PremiumGroups).click();
        });
    step(
        "store-purchase-confirmation", [] { return storeAlert() != nullptr; },
        [this] {
            save(storeAlert(), "store-purchase-confirmation");
            storeAlert()->defaultButton()->click();
        });
    step(
        "store-purchase-result",
        [] {
            // The question is a message box too, so the text tells it from the result: while
            // "Confirm Your Purchase" still shows, the step waits. A reworded question would pass
            // for the result.
            return storeAlert() != nullptr &&
                   storeAlert()->text() != QLatin1String("Confirm Your Purchase");
        },
        [this] {
            save(storeAlert(), "store-purchase-result");
            storeAlert()->defaultButton()->click();
        });
    step(
        "store-bots", [] { return storeAlert() == nullptr; },
        [] { storeWindow()->tabs().setCurrentIndex(2); });
    step(
        "store-bots-listed", [this] { return rows(StorePane::Bots) > 0 && settle(1000); },
        [this] {
            // Saved before the selection below, so the picture shows the list before this run
            // chooses a bot.
            save(storeWindow(), "store-bots-unchosen");
            selectRow(StorePane::Bots, 0);
        });
    step(
        "store-bot-chosen", [this] { return settle(1000); },
        [this] {
            storeWindow()->popUp(StorePane::Bots).setCurrentIndex(1);
            save(storeWindow(), "store-bots");
        });
    step(
        "store-packs", [] { return true; }, [] { storeWindow()->tabs().setCurrentIndex(3); });
    step(
        "store-packs-listed", [this] { return rows(StorePane::MessagePacks) > 0 && settle(1000); },
        [] { selectRow(StorePane::MessagePacks, 0); });
    step(
        "store-pack-chosen", [this] { return settle(1000); },
        [this] {
            storeWindow()->popUp(StorePane::MessagePacks).setCurrentIndex(3);
            save(storeWindow(), "store-message-packs");
            // The dearest pack is more than the user has.
            selectRow(StorePane::MessagePacks, rows(StorePane::MessagePacks) - 1);
            // The last row stands for the dearest pack, so this relies on the list's order: with 5
            // rows, row 4 is chosen. The click has to bring up an alert, which the next step waits
            // for.
            storeWindow()->purchaseButton(StorePane::MessagePacks).click();
        });
    step(
        "store-insufficient-credits", [] { return storeAlert() != nullptr; },
        [this] {
            save(storeAlert(), "store-insufficient-credits");
            storeAlert()->defaultButton()->click();
        });
    step(
        "store-done", [] { return storeAlert() == nullptr; }, [] { storeWindow()->close(); });
}
