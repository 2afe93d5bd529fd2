/*
 * Shows a small sheet of fixed size whose spinner is started and stopped together with the sheet.
 * It has no button and no delegate, and the base class ignores Escape, so whoever begins it must
 * also call endSheet(), on failure as well as on success.
 */
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include "platform/appkit/ProgressSpinner.h"
#include "platform/appkit/WindowTitleWidth.h"
#include "ui/common/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace groups {

VXProgressWindowController::VXProgressWindowController(QWidget* parent)
    : VXModalWindowController(parent) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(ui::LocalizedString("Please Wait..."));

    progressIndicator_ = new platform::appkit::ProgressSpinner(this);
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    progressIndicator_->setColor(palette().color(QPalette::WindowText));
    // Fixed before sizeHint() is read below, so that the sheet's own fixed size makes room for the
    // spinner.
    progressIndicator_->setFixedSize(32, 32);

    label_ = new QLabel(ui::LocalizedString("Please Wait..."), this);
    label_->setObjectName(QStringLiteral("label"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(progressIndicator_);
    layout->addWidget(label_, 1);
    // Wide enough for the window manager to show the whole title.
    setFixedSize(sizeHint().expandedTo(
        QSize(std::max(240, platform::appkit::widthForWholeTitle(*this)), 0)));
}

void VXProgressWindowController::beginSheetModalForWindow(const void* window) {
    beginSheetOn(window);
    progressIndicator_->startAnimation();
}

void VXProgressWindowController::endSheet() {
    endSheetWindow();
    // Stopped here because hiding the sheet does not destroy it: the spinner lives on until the
    // next use.
    progressIndicator_->stopAnimation();
}

// Asks the spinner itself, not whether the sheet is visible.
bool VXProgressWindowController::isAnimating() const {
    return progressIndicator_->isAnimating();
}

} // namespace groups
