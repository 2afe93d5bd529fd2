/*
 * Shows a spinner and a line of text in a window-modal sheet that the user cannot dismiss. begin()
 * starts the spinner and opens the sheet without waiting; end() stops and hides it, and the object
 * stays usable for another begin().
 */
#include "ui/quorvane/account/PleaseWaitSheet.h"

#include "platform/appkit/ProgressSpinner.h"
#include "platform/appkit/WindowTitleWidth.h"
#include "ui/common/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace account {

PleaseWaitSheet::PleaseWaitSheet(QWidget* window) : QDialog(window, Qt::Sheet) {
    setObjectName(QStringLiteral("pleaseWaitWindow"));
    setWindowModality(Qt::WindowModal);
    // Set before the size is worked out, which depends on this title.
    setWindowTitle(ui::LocalizedString("account - Please Wait"));

    progress_ = new platform::appkit::ProgressSpinner(this);
    progress_->setObjectName(QStringLiteral("pleaseWaitProgress"));
    progress_->setColor(palette().color(QPalette::WindowText));
    progress_->setFixedSize(32, 32);

    auto* text = new QLabel(ui::LocalizedString("account - Please wait..."), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(progress_);
    layout->addWidget(text, 1);
    // Wide enough for the window manager to show the whole title above it.
    setFixedSize(sizeHint().expandedTo(
        QSize(std::max(260, platform::appkit::widthForWholeTitle(*this)), 0)));
}

void PleaseWaitSheet::begin() {
    progress_->startAnimation();
    open();
}

void PleaseWaitSheet::end() {
    progress_->stopAnimation();
    // Hidden directly, because reject() is overridden to do nothing and would leave the sheet up.
    hide();
}

bool PleaseWaitSheet::isAnimating() const {
    return progress_->isAnimating();
}

} // namespace account
