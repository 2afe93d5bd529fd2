/*
 * Shows alerts as message boxes by passing their fields to a single showAlert call.
 */
#include "ui/quorvane/shell/QtAlertPresenter.h"

#include "platform/appkit/AlertSheet.h"
#include "ui/common/ImageUtilities.h"

#include <QPixmap>
#include <QWidget>

#include <utility>

namespace shell {

namespace {

// Informational leaves the switch and shares the final return with any value outside the
// enumerators.
platform::appkit::AlertStyle styleOf(ui::Alert::Style style) {
    switch (style) {
    case ui::Alert::Style::Warning:
        return platform::appkit::AlertStyle::Warning;
    case ui::Alert::Style::Critical:
        return platform::appkit::AlertStyle::Critical;
    case ui::Alert::Style::Informational:
        break;
    }
    return platform::appkit::AlertStyle::Informational;
}

} // namespace

// The icon is made on the first call and then kept; QPixmap needs the QGuiApplication to exist by
// then.
const QIcon& QtAlertPresenter::applicationIcon() {
    // The application's own picture, without the badges that the window icon may carry.
    static const QIcon icon(QPixmap::fromImage(
        ui::ImageUtilities::imageNamed(QStringLiteral("NSApplicationIcon"), false)));
    return icon;
}

void QtAlertPresenter::present(const ui::Alert& alert, Completion done) {
    // The pointer must have been stored as a QWidget pointer, because a cast from void neither
    // checks nor adjusts it.
    auto* parent = static_cast<QWidget*>(const_cast<void*>(alert.sheetWindow));
    platform::appkit::showAlert(parent, alert.message, alert.informativeText, alert.buttons,
                                std::move(done), styleOf(alert.style), applicationIcon(),
                                alert.defaultButton);
}

} // namespace shell
