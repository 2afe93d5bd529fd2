// The screenshot run's group discovery pictures, taken as the new account of the getting
// started pictures: the categories with the popular groups, a category's groups and its next
// page (a name with markup among them), a name that finds nothing, and the sheet of a category
// list that could not be loaded.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/QtAlertPresenter.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include "platform/appkit/ProgressSpinner.h"
#include "ui/common/HttpWebApiClient.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupDiscoveryWidget.h"
#include "ui/quorvane/groups/GroupDiscoveryWindow.h"
#include "ui/quorvane/groups/GroupItemView.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

// Searches the live top-level widgets on each call, so no step keeps a pointer that a closed
// window would leave dangling. Hidden discovery windows are skipped, and null means none is
// showing yet.
groups::GroupDiscoveryWidget* discoveryWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* discovery = dynamic_cast<groups::GroupDiscoveryWidget*>(window);
            discovery != nullptr && discovery->isVisible()) {
            return discovery;
        }
    }
    return nullptr;
}

QTreeWidgetItem* categoryRow(const groups::GroupDiscoveryWidget& view, const QString& name) {
    // The category rows are the children of the second top-level item. Without that item the loop
    // condition fails at once and the result is null, the same as for an unknown name.
    QTreeWidgetItem* categories = view.categoriesOutlineView().topLevelItem(1);
    for (int index = 0; categories != nullptr && index < categories->childCount(); ++index) {
        if (categories->child(index)->text(0) == name) {
            return categories->child(index);
        }
    }
    return nullptr;
}

// Null counts as not idle, so a condition that starts with this check may dereference the view
// after the &&.
bool idle(const groups::GroupDiscoveryWidget* view) {
    return view != nullptr && !view->progressIndicator().isVisible();
}

// An empty result list gives an empty string, so comparing it with an expected name simply fails
// and the step goes on waiting.
QString firstName(const groups::GroupDiscoveryWidget& view) {
    const groups::GroupItemView* item = view.resultsCollectionView().item(0);
    return item != nullptr ? item->groupItem()->name() : QString();
}

// A second discovery window whose category list cannot be fetched: nothing listens there.
struct UnreachableDiscovery {
    // The window is constructed from the presenter and the client, so both must be declared before
    // it. Destruction runs in reverse order and takes the window down first.
    shell::QtAlertPresenter alerts;
    ui::HttpWebApiClient api{[] { return QStringLiteral("http://127.0.0.1:1/c/api.php"); }};
    groups::GroupDiscoveryWindow window{alerts, api, [] { return std::int64_t{1}; }};
};

// Holds the second window between steps: one step's action fills it, the next step's condition and
// action read it, and that action empties it again. It is returned by reference so that callers
// can assign and reset it.
std::unique_ptr<UnreachableDiscovery>& unreachable() {
    static std::unique_ptr<UnreachableDiscovery> held;
    return held;
}

QMessageBox* alertOn(QWidget* window) {
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

// The order of the steps matters: apart from the first and the last, each action saves the state
// its own condition waited for, then triggers the state the next one waits for.
void ScreenshotDriver::addGroupDiscoverySteps() {
    step(
        "group-discovery", [] { return true; }, [this] { shell_.delegate().groupDiscovery(); });
    step(
        "group-discovery-popular",
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            // settle comes last in the && chain, so polls count towards the 800 ms only while the
            // window is idle with its category and groups present.
            return idle(view) && categoryRow(*view, QStringLiteral("Gaming")) != nullptr &&
                   view->resultsCollectionView().count() > 0 && settle(800);
        },
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            save(view, "group-discovery");
            view->categoriesOutlineView().setCurrentItem(
                categoryRow(*view, QStringLiteral("Gaming")));
        });
    step(
        "group-discovery-category",
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            // A count above zero would already hold for the popular groups, so the first name is
            // what shows that the category's own groups have replaced them.
            return idle(view) && firstName(*view) == QLatin1String("Indie Game Makers") &&
                   settle(800);
        },
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            save(view, "group-discovery-category");
            view->moreButton().click();
        });
    step(
        "group-discovery-more",
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            // Ten groups or fewer keep the step waiting and eleven are enough, so an idle window
            // still showing a short list does not pass for the longer one.
            return idle(view) && view->resultsCollectionView().count() > 10 && settle(800);
        },
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            save(view, "group-discovery-more");
            view->searchField().setText(QStringLiteral("zzz"));
        });
    step(
        "group-discovery-empty",
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            return idle(view) && view->noResultsLabel().isVisible() && settle(500);
        },
        [this] {
            groups::GroupDiscoveryWidget* const view = discoveryWindow();
            save(view, "group-discovery-empty");
            view->close();
            unreachable() = std::make_unique<UnreachableDiscovery>();
            unreachable()->window.showWindow();
        });
    // The sheet is a window of its own: the picture puts it over the window it belongs to.
    step(
        "group-discovery-error",
        [] {
            QWidget* const window = unreachable()->window.view();
            return window != nullptr && alertOn(window) != nullptr;
        },
        [this] {
            QWidget* const window = unreachable()->window.view();
            QMessageBox* const alert = alertOn(window);
            QPixmap picture = window->grab();
            QPainter painter(&picture);
            // Centres the sheet along the window's top edge: a window 900 wide with an alert 300
            // wide puts it at x = 300.
            const QPoint at((window->width() - alert->width()) / 2, 0);
            painter.drawPixmap(at, alert->grab());
            // Painting on the pixmap has to be finished before it is saved.
            painter.end();
            const QString path = folder_.filePath(QStringLiteral("group-discovery-error.png"));
            if (picture.save(path)) {
                std::printf("screenshots: %s\n", qPrintable(path));
            }
            // The alert is a descendant of the window, so it is dismissed before the reset
            // destroys both; neither pointer may be used after that.
            alert->accept();
            unreachable().reset();
        });
}
