// The screenshot run's contact details pictures: a contact's general, profile and location
// pages.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "core/api/ApiServices.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/quorvane/contactdetails/ContactDetailWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace {

// The demo world's contact with a full profile and a shared place.
constexpr std::int64_t kAliceId = 2002;

profile::ContactDetailWindow* shownDetails() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* details = dynamic_cast<profile::ContactDetailWindow*>(window);
            details != nullptr && details->isVisible()) {
            return details;
        }
    }
    return nullptr;
}

} // namespace

void ScreenshotDriver::addContactDetailsSteps() {
    step(
        "contact-details", [] { return true; },
        [this] {
            if (Q::Contact* alice = FindContact(api::VX_GetMyService(), kAliceId)) {
                profile::ContactDetailWindowOpener(profileAlerts_).showContactDetails(alice);
            }
        });
    // The profile and the place arrive with the profile the window asks for.
    step(
        "contact-details-profile",
        [this] {
            profile::ContactDetailWindow* const window = shownDetails();
            return (window != nullptr && window->pageHTML(1).contains(QStringLiteral("Moreau"))) ||
                   settle(5000);
        },
        [] {});
    const char* const pages[] = {"contact-details-general", "contact-details-profile",
                                 "contact-details-location"};
    for (int page = 0; page < 3; ++page) {
        step(
            pages[page], [] { return shownDetails() != nullptr; },
            [page] { shownDetails()->tabs().setCurrentIndex(page); });
        // The web page draws a moment after its tab shows.
        step(
            pages[page], [this] { return settle(1500); },
            [this, name = QString::fromLatin1(pages[page])] {
                save(shownDetails(), name);
                if (name.endsWith(QLatin1String("location"))) {
                    shownDetails()->close();
                }
            });
    }
}
