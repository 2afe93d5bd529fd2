// The screenshot run's contact discovery pictures: the search terms filled in, and the people
// the demo world's server found for them.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/ContactDiscoveryWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Null until the window is visible, which lets the steps use it both as their readiness test and
// to reach the fields.
groups::ContactDiscoveryWidget* discoveryWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* discovery = dynamic_cast<groups::ContactDiscoveryWidget*>(window);
            discovery != nullptr && discovery->isVisible()) {
            return discovery;
        }
    }
    return nullptr;
}

} // namespace

void ScreenshotDriver::addContactDiscoverySteps() {
    step(
        "contact-discovery", [] { return true; }, [this] { shell_.delegate().contactDiscovery(); });
    step(
        "contact-discovery-shown", [] { return discoveryWindow() != nullptr; },
        [this] {
            groups::ContactDiscoveryWidget* const discovery = discoveryWindow();
            // Filled in before the picture so that it shows the search term; the search starts
            // only after the picture is saved.
            discovery->nicknameField().setText(QStringLiteral("a"));
            save(discovery, "contact-discovery");
            discovery->searchButton().click();
        });
    step(
        "contact-discovery-results",
        [this] {
            groups::ContactDiscoveryWidget* const discovery = discoveryWindow();
            // settle comes last so that its count starts only when there are results. A call adds
            // 100 ms, so settle(500) returns false at 100 to 400 and true on the fifth poll, then
            // resets the count for the next step that uses it.
            return discovery != nullptr && discovery->resultsTable().count() > 0 && settle(500);
        },
        [this] {
            groups::ContactDiscoveryWidget* const discovery = discoveryWindow();
            // Row 0 exists, since the step waited for a count above zero.
            discovery->resultsTable().setCurrentRow(0);
            save(discovery, "contact-discovery-results");
            discovery->close();
        });
}
